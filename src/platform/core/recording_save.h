// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Saving a finished recording (a capture or a demon log), the same way for
// both: the Save As dialog, the replacing move, the question before anything
// is discarded, the error with the system's reason, and the unasked save of
// a stop request.

#include "platform/core/prompter.h"
#include "platform/core/recorder.h"

struct RecordingSave {
    // Title, initial folder, proposed name, filter and extension.
    FileDialogRequest request;
    // What the messages call it: "capture", "demon log".
    QString strWhat;
    // The proposed name's own bytes, when the dialog can show it only
    // decoded (a device name that is not UTF-8); empty otherwise.
    QByteArray exactName;
};

enum class SaveResult { Saved, Discarded, Kept };

// Asks where to save and moves the file there. Cancel asks "Discard the
// recorded data?": Yes discards, No brings the dialog back. A failed move is
// reported and the temporary file kept. While a stop is requested nothing is
// asked: the recording goes under its proposed name (SaveRecordingUnasked).
// The recording is taken over, so the caller may go during the dialogs.
// pSavedPath, when given, receives the path of a saved recording.
SaveResult SaveRecording(CPrompter& prompter, CRecorder recording, const RecordingSave& save,
                         QString* pSavedPath = nullptr);

// The file the user chose, as the file system's bytes: when the dialog
// answers with the proposed name as shown, the exact name's bytes, unless a
// file of that name exists (the dialog asked about the shown name only, so
// that one is used).
QByteArray ChosenSavePath(const QString& strChosen, const QString& strShownName, const QByteArray& exactName);

// The proposed name in strFolder (the home folder when empty), with "-1",
// "-2", ... before the suffix when the name is taken. The saved path or the
// error goes to standard error as well.
bool SaveRecordingUnasked(CRecorder& recording, const QString& strFolder, const QString& strName, QString* pSavedPath,
                          QString* pError);
