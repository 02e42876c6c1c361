#pragma once

#include <unistd.h>

// Makes file permission checks those of an ordinary user for the scope's lifetime. Root passes
// every permission bit, so a test that wants a file it may not write must give up root first;
// for any other user nothing changes. The effective ids come back at the end of the scope.
class UnprivilegedScope
{
public:
    static constexpr uid_t Nobody = 65534;

    UnprivilegedScope()
    {
        if (geteuid() != 0)
            return;
        m_active = setegid(Nobody) == 0 && seteuid(Nobody) == 0;
        m_failed = !m_active;
        if (m_failed)
            static_cast<void>(setegid(0));
    }
    ~UnprivilegedScope()
    {
        if (m_active) {
            static_cast<void>(seteuid(0));
            static_cast<void>(setegid(0));
        }
    }
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

    // False when running as root without the right to change the effective user.
    bool holds() const { return !m_failed; }

private:
    bool m_active = false;
    bool m_failed = false;
};
