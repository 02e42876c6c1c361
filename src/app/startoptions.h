#pragma once

#include <QStringList>

#include <optional>

// The program's own command-line options. Only words that begin with "--" are the program's;
// all others (such as Qt's "-platform offscreen") are left to Qt. Without options the program
// starts as always: stopped, until the user presses START.
struct StartOptions
{
    enum class Action { Run, Help, Version, Bad };

    Action action = Action::Run;
    // --listen: start listening at the window's first activation, on the port given or, without
    // one, on the port the port field holds by then (the stored one, or 2238).
    bool listen = false;
    std::optional<int> port;
    QString problem; // what was wrong, for Bad
};

StartOptions ParseStartOptions(const QStringList &arguments); // without the program's name

// The text --help prints; a bad option prints it too, after the problem.
QString StartUsage();
