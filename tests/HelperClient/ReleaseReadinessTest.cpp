/*
 * Checks the six release-readiness checks built from a DirectDistributionReadinessInput, along
 * with their pass count and one-line summary. It then checks the diagnostics section a
 * PluginManagementService renders from those checks over a temporary install tree. The first tests
 * feed inputs straight to makeReleaseReadinessChecks. The fixture tests write helper and unit
 * files with install(), start the fake service with a registration status and, where needed,
 * answer the handshake before reading the section. Checks come back in a fixed order, so tests
 * index them by position: 1 is the embedded helper, 2 the launch daemon, 4 the handshake and 5 the
 * helper build.
 */
#include "FakeHelperClient.h"
#include "HelperClient/DirectDistributionReadiness.h"
#include "HelperClient/PluginManagementService.h"
#include "Support/Fixtures/TemporaryTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quorvane::testing {
namespace {

// Input where every check passes: the app build, the expected build and the helper build are all
// "40", and the four flags are all true. Tests copy it and change one field to isolate a single
// check.
DirectDistributionReadinessInput allPassing() {
    return {QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("40"), true, true, true, true};
}

TEST(ReleaseReadinessTest, EveryCheckPassingGivesTheReadySummary) {
    const auto checks = makeReleaseReadinessChecks(allPassing());
    const std::vector<DirectDistributionReadinessCheck> expected{
        {"app-build", "App Build", "Quorvane reports Build 40.", true},
        {"helper-executable", "Embedded Helper", "The helper executable is embedded in the app bundle.",
         true},
        {"daemon-plist", "Launch Daemon", "The launch daemon property list is embedded.", true},
        {"helper-registration", "Helper Approval", "Plugin Management is approved and registered with macOS.",
         true},
        {"secure-handshake", "Secure Handshake", "The code-signing-locked XPC connection is active.", true},
        {"helper-build", "Helper Build", "QuorvaneHelper reports Build 40.", true},
    };
    // Comparing the whole vector pins ids, titles, detail text and order, so reordering or
    // rewording any check breaks this test.
    EXPECT_EQ(checks, expected);
    EXPECT_EQ(passedReadinessCheckCount(checks), 6);
    EXPECT_EQ(releaseReadinessSummary(checks),
              QStringLiteral("Ready for controlled release-candidate archive testing."));
}

TEST(ReleaseReadinessTest, EveryCheckFailingSaysWhy) {
    // The app reports 41 against an expected 40, and the helper build is nullopt, so the two build
    // checks fail with different wording ("reports Build 41" against "no response"); the four
    // false flags fail the rest.
    const DirectDistributionReadinessInput input{
        QStringLiteral("41"), QStringLiteral("40"), std::nullopt, false, false, false, false};
    const auto checks = makeReleaseReadinessChecks(input);
    const QStringList details{
        QStringLiteral("Expected Build 40, but the app reports Build 41."),
        QStringLiteral("The helper executable is missing from the app bundle."),
        QStringLiteral("The launch daemon property list is missing."),
        QStringLiteral("Plugin Management still requires registration or approval."),
        QStringLiteral("The secure helper handshake is not connected."),
        QStringLiteral("Expected helper Build 40, but received no response."),
    };
    ASSERT_EQ(checks.size(), 6u);
    for (std::size_t index = 0; index < checks.size(); ++index) {
        EXPECT_FALSE(checks[index].passed);
        // details is a QStringList indexed by qsizetype, hence the cast from std::size_t.
        EXPECT_EQ(checks[index].detail, details[qsizetype(index)]);
    }
    EXPECT_EQ(releaseReadinessSummary(checks),
              QStringLiteral("6 release-readiness checks require attention."));
}

TEST(ReleaseReadinessTest, HelperBuildAndHandshakeAreJudgedApart) {
    auto input = allPassing();
    input.helperBuild = QStringLiteral("39");
    const auto checks = makeReleaseReadinessChecks(input);
    // A wrong helper build fails only check 5; the handshake at index 4 still passes, so the two
    // are not folded into one check.
    EXPECT_TRUE(checks[4].passed);
    EXPECT_FALSE(checks[5].passed);
    EXPECT_EQ(checks[5].detail, QStringLiteral("Expected helper Build 40, but received 39."));
    // One failure gives the singular "check requires"; the two failures below give the plural with
    // the count.
    EXPECT_EQ(releaseReadinessSummary(checks),
              QStringLiteral("1 release-readiness check requires attention."));

    // Also breaking the handshake adds a second failure without touching the build check, so each
    // failure is counted on its own.
    input.secureHandshakeConnected = false;
    EXPECT_EQ(releaseReadinessSummary(makeReleaseReadinessChecks(input)),
              QStringLiteral("2 release-readiness checks require attention."));
}

class ReadinessOfTheServiceTest : public FakeServiceTest {
protected:
    // Writes the helper and both unit files into the temporary tree; the owner-execute bit is
    // added after writing because hasHelperExecutable rejects a file without it.
    void install() {
        const QString helper =
            tree.writeFile(QStringLiteral("libexec/quorvane/quorvane-helper"), "#!/bin/sh\n");
        QFile::setPermissions(helper, QFile::permissions(helper) | QFileDevice::ExeOwner);
        tree.writeFile(QStringLiteral("lib/systemd/system/com.orsolind.Quorvane.helper.socket"),
                       "[Socket]\n");
        tree.writeFile(QStringLiteral("lib/systemd/system/com.orsolind.Quorvane.helper.service"),
                       "[Service]\n");
    }
};

TEST_F(ReadinessOfTheServiceTest, SectionOfAHelperThatIsNotRegistered) {
    start(ServiceRegistrationStatus::notRegistered);
    // Not registered and nothing installed: only the app build passes, giving 1/6, and with no
    // handshake there is no reported helper build.
    EXPECT_EQ(service->diagnosticsSection(), QStringLiteral("Plugin Management\n"
                                                            "Helper status: Not Enabled\n"
                                                            "Secure handshake: Not Connected\n"
                                                            "Expected helper build: 40\n"
                                                            "Reported helper build: No response\n"
                                                            "Release readiness: 1/6\n"
                                                            "- App Build: Pass\n"
                                                            "- Embedded Helper: Action Required\n"
                                                            "- Launch Daemon: Action Required\n"
                                                            "- Helper Approval: Action Required\n"
                                                            "- Secure Handshake: Action Required\n"
                                                            "- Helper Build: Action Required"));
}

TEST_F(ReadinessOfTheServiceTest, SectionOfAConnectedInstalledHelper) {
    install();
    start(ServiceRegistrationStatus::enabled);
    // Answering the handshake supplies the reported helper build 40 that the last check compares
    // against.
    answerHandshake();
    EXPECT_EQ(passedReadinessCheckCount(service->releaseReadinessChecks()), 6);
    EXPECT_EQ(service->diagnosticsSection(), QStringLiteral("Plugin Management\n"
                                                            "Helper status: Enabled\n"
                                                            "Secure handshake: Connected\n"
                                                            "Expected helper build: 40\n"
                                                            "Reported helper build: 40\n"
                                                            "Release readiness: 6/6\n"
                                                            "- App Build: Pass\n"
                                                            "- Embedded Helper: Pass\n"
                                                            "- Launch Daemon: Pass\n"
                                                            "- Helper Approval: Pass\n"
                                                            "- Secure Handshake: Pass\n"
                                                            "- Helper Build: Pass"));
}

// "Helper Missing": the service manager finds no helper unit, whatever files the application ships.
TEST_F(ReadinessOfTheServiceTest, AHelperTheSystemCannotFindHasNoLaunchDaemon) {
    install();
    // Even with both unit files written, a notFound status fails the launch daemon check, while
    // the embedded helper check, which looks at the file, still passes.
    start(ServiceRegistrationStatus::notFound);
    const auto checks = service->releaseReadinessChecks();
    EXPECT_TRUE(checks[1].passed);
    EXPECT_FALSE(checks[2].passed);
    EXPECT_EQ(checks[2].detail, QStringLiteral("The launch daemon property list is missing."));
}

TEST_F(ReadinessOfTheServiceTest, InstallationChecksLookAtTheFiles) {
    install();
    const InstallLayout layout{tree.path()};
    EXPECT_TRUE(layout.hasHelperExecutable());
    EXPECT_TRUE(layout.hasServiceUnits());
    // Dropping the execute bit leaves the file present but not executable, which is enough to make
    // the helper count as missing.
    QFile::setPermissions(layout.helperExecutable(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_FALSE(layout.hasHelperExecutable());
    // Removing the unit file that serviceUnitFile names is enough to make hasServiceUnits false.
    QFile::remove(layout.serviceUnitFile());
    EXPECT_FALSE(layout.hasServiceUnits());
}

} // namespace
} // namespace quorvane::testing
