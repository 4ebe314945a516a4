// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// At start, each capture or demon log that an earlier run of this user's
// console left unsaved in the temporary folder (it was killed, or its save
// failed) is offered: saved through the usual Save As, discarded after the
// question, or kept for the next start.

class CPrompter;
class QString;

void OfferLeftoverRecordings(CPrompter& prompter, const QString& strTempFolder);
