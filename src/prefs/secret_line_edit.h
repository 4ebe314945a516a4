// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A masked entry for passwords whose text storage is overwritten, not just
// let go, when it is wiped and when the edit goes, so a typed secret does
// not stay readable in the process's memory after its dialog. Texts taken
// from it share that storage and are overwritten with it.

#include <QLineEdit>

class CSecretLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CSecretLineEdit(QWidget* pParent = nullptr);
    ~CSecretLineEdit() override;

    // Overwrites the characters, then empties the edit.
    void Wipe();
};
