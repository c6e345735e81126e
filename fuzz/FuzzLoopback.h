#pragma once
// For targets that run the product's network classes against a server of their own on
// loopback: the application, a listening server and a virtual clock, made once per run.

#include "FuzzChecks.h"
#include "platform/core/Timers.h"

#include <QCoreApplication>
#include <QTcpServer>

namespace fuzzcheck {

struct Loopback
{
    QTcpServer server;
    platform::VirtualTimers timers;
    Loopback()
    {
        if (!server.listen(QHostAddress::LocalHost))
            fail("no loopback server");
    }
};

// H (a Loopback, or one with more members) made once, after the application.
template<class H>
H &loopback(const char *programName)
{
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(programName), nullptr};
    static QCoreApplication app(argc, argv);
    static H h;
    return h;
}

} // namespace fuzzcheck
