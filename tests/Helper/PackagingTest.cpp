/*
 * Checks that the packaged systemd socket and service units, and the approval page, agree with the
 * paths and commands the code uses. unitFile reads one file from the source tree's packaging
 * folder, and values collects every value of one key. Each expectation compares against a
 * one-element list, so a key that appears twice or not at all fails.
 */
#include "Shared/FrameCodec.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

// A missing or unreadable file gives an empty string, so every later lookup returns no values
// instead of stopping the test.
QString unitFile(const char* name) {
    QFile file(QStringLiteral(QUORVANE_SOURCE_DIR "/packaging/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList values(const QString& unit, const QString& key) {
    QStringList found;
    // MultilineOption makes ^ and $ match at each line, so an indented or commented-out key does
    // not count; each value is trimmed of surrounding spaces.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key), QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(unit); match.hasNext();)
        found.append(match.next().captured(1).trimmed());
    return found;
}

TEST(PackagingTest, TheSocketUnitListensWhereTheApplicationConnects) {
    const QString socket = unitFile("com.orsolind.Quorvane.helper.socket");
    // The socket path comes from the same production roots the application uses, so changing
    // either side breaks this test.
    EXPECT_EQ(values(socket, "ListenStream"), QStringList{helperSocketPath(SystemRoots::production())});
    EXPECT_EQ(values(socket, "SocketUser"), QStringList{"root"});
    EXPECT_EQ(values(socket, "DirectoryMode"), QStringList{"0755"});
}

TEST(PackagingTest, TheServiceLetsATransactionFinishAndKeepsItsSandbox) {
    const QString service = unitFile("com.orsolind.Quorvane.helper.service.in");
    EXPECT_EQ(values(service, "KillMode"), QStringList{"mixed"});
    EXPECT_EQ(values(service, "TimeoutStopSec"), QStringList{"10min"});
    EXPECT_EQ(values(service, "NoNewPrivileges"), QStringList{"yes"});
    EXPECT_EQ(values(service, "ProtectSystem"), QStringList{"strict"});
    EXPECT_EQ(values(service, "ProtectHome"), QStringList{"read-only"});
    EXPECT_EQ(values(service, "PrivateTmp"), QStringList{"yes"});
    EXPECT_EQ(values(service, "CapabilityBoundingSet"),
              QStringList{"CAP_DAC_OVERRIDE CAP_CHOWN CAP_SYS_PTRACE"});
    // The lock file the application probes lives in the runtime folder the unit keeps.
    EXPECT_EQ(values(service, "RuntimeDirectory"), QStringList{"quorvane"});
    // Only the prefix is checked: the lock path must sit inside /run/quorvane/, the folder that
    // RuntimeDirectory=quorvane asks systemd to create.
    EXPECT_TRUE(helperTransactionLockPath(SystemRoots::production()).startsWith("/run/quorvane/"));
}

// The approval page names the units and the commands the application really runs.
TEST(PackagingTest, TheApprovalPageNamesTheRealUnitsAndCommands) {
    const QString page = unitFile("quorvane-helper-approval.html");
    for (const char* expected :
         {"pkexec systemctl enable --now com.orsolind.Quorvane.helper.socket",
          "systemctl status com.orsolind.Quorvane.helper.socket", "com.orsolind.Quorvane.helper.service"})
        EXPECT_TRUE(page.contains(QLatin1String(expected))) << expected;
}

} // namespace
} // namespace quorvane::testing
