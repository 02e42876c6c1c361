#pragma once

#include <cstdio>
#include <cstdlib>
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
            regain(setegid(0));
    }
    ~UnprivilegedScope()
    {
        if (m_active)
            regain(seteuid(0) == 0 ? setegid(0) : -1);
    }
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

    // False when running as root without the right to change the effective user.
    bool holds() const { return !m_failed; }

private:
    // A test that cannot become root again would go on checking the wrong user's rights.
    static void regain(int result)
    {
        if (result != 0) {
            std::perror("UnprivilegedScope: cannot restore the effective ids");
            std::abort();
        }
    }

    bool m_active = false;
    bool m_failed = false;
};
