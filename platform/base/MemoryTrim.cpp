#include "base/MemoryTrim.h"

#include <malloc.h>

namespace kelvane {

bool CIdleMemoryTrim::OnTick(Clock::time_point now) {
    if (!m_pending || now - m_lastActivity < m_quiet)
        return false;
    m_pending = false;
    // Returns whether memory was released; either way the spell is handled.
    malloc_trim(0);
    return true;
}

}  // namespace kelvane
