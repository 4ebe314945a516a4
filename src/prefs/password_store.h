// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The password file "TavimoorNMS" in the system folder. Each operation opens
// the file for the moment it needs it and closes it again.

#include "password_record.h"

#include <QByteArrayView>
#include <QString>

// Built afresh each time: the folder can move between calls in tests.
QString PasswordFilePath();

// None when the file is absent, Unreadable when it exists but cannot be read,
// Unprotected when users other than root or its owner can change it or its folder.
void ReadPasswordFile(const QString& strPath, CStoredCredential& credential);
// The message for an Unprotected file: which file, and how to mend it.
QString UnprotectedPasswordFileText(const QString& strPath);

bool PasswordFileExists(const QString& strPath);
// The file exists and opens for reading and writing.
bool OpenExistingForUpdate(const QString& strPath);
// A new empty file; a file that already exists is never truncated.
bool CreatePlaceholder(const QString& strPath);
// Removes the file when it is the empty placeholder; failures are ignored.
void RemoveIfPlaceholder(const QString& strPath);
bool RemovePasswordFile(const QString& strPath);
// Writes a temporary file beside the target and moves it into place only
// once it is complete on disk; on failure the old file stays as it was.
bool ReplacePasswordFile(const QString& strPath, QByteArrayView content);
