// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps a read-only file mapping that another program cuts short from ending
// the process: a read past the file's new end raises SIGBUS, and for a
// guarded range the handler puts zero pages over the rest of the range and
// marks it damaged, so the reader finds out and says so. A SIGBUS anywhere
// else goes on to the handler that was there before (or ends the process).

#include <cstddef>
#include <cstdint>

class CMappingGuard {
public:
    CMappingGuard() = default;
    CMappingGuard(const CMappingGuard&) = delete;
    CMappingGuard& operator=(const CMappingGuard&) = delete;
    ~CMappingGuard() { Release(); }

    // Guards nLength bytes from pStart, which must be the page-aligned start
    // of a read-only mapping; the handler is installed on first use. False
    // when every place of the fixed table is taken.
    bool Guard(const void* pStart, std::size_t nLength);
    // Before the range is unmapped.
    void Release();
    bool IsGuarding() const { return m_nSlot >= 0; }
    // A read in the range found no file behind it.
    bool IsDamaged() const;
    // Offset of the first page found without file behind it, or the guarded
    // length while none was.
    std::size_t FirstDamagedOffset() const;

    static constexpr int kMaxGuarded = 256;

private:
    int m_nSlot = -1;
};
