// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary system folder for one test: the password file lives there
// while the object lives.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

class CSystemFolderSandbox {
public:
    CSystemFolderSandbox();
    ~CSystemFolderSandbox();
    CSystemFolderSandbox(const CSystemFolderSandbox&) = delete;
    CSystemFolderSandbox& operator=(const CSystemFolderSandbox&) = delete;

    QString Folder() const { return m_folder.path(); }
    QString PasswordFile() const;

    void WritePasswordFile(const QByteArray& content) const;
    // The file's bytes, or nullopt when there is no such file.
    std::optional<QByteArray> ReadPasswordFile() const;
    // A folder where the file should be: it exists but cannot be read as one.
    void PutFolderInPlaceOfFile() const;
    void SetFolderWritable(bool bWritable) const;
    // Names in the folder, to see that no temporary file is left behind.
    QStringList Entries() const;

private:
    QTemporaryDir m_folder;
};

// The shifted layout of older files: a little-endian count, then byte i
// holding (character i + i) mod 256. nCount < 0 takes the password's length.
QByteArray ShiftedLayout(const QByteArray& password, int nCount = -1);
