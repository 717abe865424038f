/*
 * Holds every user-visible text of the helper service object as an inline constant, so each text
 * is one shared definition across translation units. The texts fall into handshake outcomes,
 * blocking reasons, the senders' failure texts, registration status titles, release-readiness
 * checks and diagnostic pieces. Texts that include a build or a count are small functions that
 * concatenate their arguments into fixed wording.
 */
#pragma once

#include <QString>

namespace quorvane::PluginManagementTexts {

// Every text the helper service object shows: handshake outcomes, blocking reasons, the senders'
// failure texts, the release-readiness checks and the diagnostic section. Composed texts are
// functions of their values.

namespace Handshake {

// Used only when the user asked for a test while the helper is not enabled.
inline const QString unavailableUntilEnabled =
    QStringLiteral("Secure helper test unavailable until Plugin Management is enabled.");
inline const QString channelUnavailable =
    QStringLiteral("Quorvane could not create the helper communication channel.");
inline const QString testFailed = QStringLiteral("Secure helper test failed.");
// For example, build "41" and expected "42" give "The registered helper is Build 41. Choose Update
// Plugin Management to install Build 42."
inline QString wrongBuild(const QString& build, const QString& expectedBuild) {
    return QStringLiteral("The registered helper is Build ") + build +
           QStringLiteral(". Choose Update Plugin Management to install Build ") + expectedBuild + u'.';
}
inline QString testPassed(const QString& build) {
    return QStringLiteral("Secure helper test passed. QuorvaneHelper Build ") + build +
           QStringLiteral(" is connected.");
}
inline QString testFailedWithBuild(const QString& build) {
    return QStringLiteral("Secure helper test failed. The registered helper reported Build ") + build + u'.';
}
// The description follows the colon unchanged, so it carries its own closing punctuation.
inline QString testFailedWithError(const QString& description) {
    return QStringLiteral("Secure helper test failed: ") + description;
}

} // namespace Handshake

namespace Blocking {

// Returned first by blockingReason whenever the service is working, whatever the helper's state.
inline const QString inProgress = QStringLiteral("A privileged plugin transaction is already in progress.");
inline const QString handshakePending =
    QStringLiteral("The privileged helper is enabled but has not completed its secure handshake.");
// The four kind sentences are passed to blockingReason as kindSentence; each is shown only when
// the helper is not enabled.
inline const QString quarantine =
    QStringLiteral("Enable Plugin Management before moving system plugin bundles.");
inline const QString restore =
    QStringLiteral("Enable Plugin Management before restoring system plugin bundles.");
inline const QString trash =
    QStringLiteral("Enable Plugin Management before moving quarantined bundles to Finder Trash.");
inline const QString trashRecovery =
    QStringLiteral("Enable Plugin Management before restoring bundles from Finder Trash.");

} // namespace Blocking

namespace Sender {

// The fallback when a sender is refused but blockingReason gives no reason.
inline const QString unreachable = QStringLiteral("Quorvane could not reach the privileged helper.");

// Each request kind has three texts: the frame could not be encoded, the call could not be sent,
// or the reply could not be decoded.
inline const QString quarantineEncodeFailure =
    QStringLiteral("Quorvane could not encode the quarantine request.");
inline const QString quarantineChannelFailure =
    QStringLiteral("Quorvane could not create the privileged quarantine channel.");
inline const QString quarantineUnreadableReply =
    QStringLiteral("Quorvane could not verify the helper response.");

inline const QString restoreEncodeFailure = QStringLiteral("Quorvane could not encode the restore request.");
inline const QString restoreChannelFailure =
    QStringLiteral("Quorvane could not create the privileged restore channel.");
inline const QString restoreUnreadableReply =
    QStringLiteral("Quorvane could not verify the helper restore response.");

inline const QString trashEncodeFailure =
    QStringLiteral("Quorvane could not encode the Finder Trash request.");
inline const QString trashChannelFailure =
    QStringLiteral("Quorvane could not create the privileged Finder Trash channel.");
inline const QString trashUnreadableReply =
    QStringLiteral("Quorvane could not verify the helper Finder Trash response.");

inline const QString trashRecoveryEncodeFailure =
    QStringLiteral("Quorvane could not encode the Finder Trash recovery request.");
inline const QString trashRecoveryChannelFailure =
    QStringLiteral("Quorvane could not create the privileged Finder Trash recovery channel.");
inline const QString trashRecoveryUnreadableReply =
    QStringLiteral("Quorvane could not verify the helper Finder Trash recovery response.");

} // namespace Sender

namespace Status {

// One title per registration state; the notFound title is the "Helper Missing" state that marks
// the service units as not found by the service manager.
inline const QString notRegistered = QStringLiteral("Not Enabled");
inline const QString requiresApproval = QStringLiteral("Approval Required");
inline const QString enabled = QStringLiteral("Enabled");
inline const QString notFound = QStringLiteral("Helper Missing");
inline const QString unavailable = QStringLiteral("Status Unavailable");

} // namespace Status

namespace Readiness {

// Each check has an id, a title, and a pass and a fail text; texts that depend on builds take them
// as arguments.
inline const QString appBuildID = QStringLiteral("app-build");
inline const QString appBuildTitle = QStringLiteral("App Build");
inline QString appBuildPassed(const QString& expected) {
    return QStringLiteral("Quorvane reports Build ") + expected + u'.';
}
inline QString appBuildFailed(const QString& expected, const QString& appBuild) {
    return QStringLiteral("Expected Build ") + expected + QStringLiteral(", but the app reports Build ") +
           appBuild + u'.';
}

inline const QString helperExecutableID = QStringLiteral("helper-executable");
inline const QString helperExecutableTitle = QStringLiteral("Embedded Helper");
inline const QString helperExecutablePassed =
    QStringLiteral("The helper executable is embedded in the app bundle.");
inline const QString helperExecutableFailed =
    QStringLiteral("The helper executable is missing from the app bundle.");

inline const QString daemonPlistID = QStringLiteral("daemon-plist");
inline const QString daemonPlistTitle = QStringLiteral("Launch Daemon");
inline const QString daemonPlistPassed = QStringLiteral("The launch daemon property list is embedded.");
inline const QString daemonPlistFailed = QStringLiteral("The launch daemon property list is missing.");

inline const QString registrationID = QStringLiteral("helper-registration");
inline const QString registrationTitle = QStringLiteral("Helper Approval");
inline const QString registrationPassed =
    QStringLiteral("Plugin Management is approved and registered with macOS.");
inline const QString registrationFailed =
    QStringLiteral("Plugin Management still requires registration or approval.");

inline const QString handshakeID = QStringLiteral("secure-handshake");
inline const QString handshakeTitle = QStringLiteral("Secure Handshake");
inline const QString handshakePassed = QStringLiteral("The code-signing-locked XPC connection is active.");
inline const QString handshakeFailed = QStringLiteral("The secure helper handshake is not connected.");

inline const QString helperBuildID = QStringLiteral("helper-build");
inline const QString helperBuildTitle = QStringLiteral("Helper Build");
// Differs in case from Diagnostics::noResponse below; the two are separate constants.
inline const QString noResponse = QStringLiteral("no response");
inline QString helperBuildPassed(const QString& expected) {
    return QStringLiteral("QuorvaneHelper reports Build ") + expected + u'.';
}
inline QString helperBuildFailed(const QString& expected, const QString& received) {
    return QStringLiteral("Expected helper Build ") + expected + QStringLiteral(", but received ") +
           received + u'.';
}

inline const QString allPassed = QStringLiteral("Ready for controlled release-candidate archive testing.");
// The count picks the grammar: 1 gives "1 release-readiness check requires attention." and 3 gives
// "3 release-readiness checks require attention."
inline QString needAttention(qsizetype failed) {
    return (failed == 1 ? QStringLiteral("%1 release-readiness check requires attention.")
                        : QStringLiteral("%1 release-readiness checks require attention."))
        .arg(failed);
}

} // namespace Readiness

namespace Diagnostics {

inline const QString heading = QStringLiteral("Plugin Management");
// Pieces that open with a newline start a new line, so diagnosticsSection can join them straight
// after the values before them.
inline const QString helperStatus = QStringLiteral("\nHelper status: ");
inline const QString secureHandshake = QStringLiteral("\nSecure handshake: ");
inline const QString connected = QStringLiteral("Connected");
inline const QString notConnected = QStringLiteral("Not Connected");
inline const QString expectedBuild = QStringLiteral("\nExpected helper build: ");
inline const QString reportedBuild = QStringLiteral("\nReported helper build: ");
inline const QString noResponse = QStringLiteral("No response");
inline const QString releaseReadiness = QStringLiteral("\nRelease readiness: ");
inline const QString checkBullet = QStringLiteral("- ");
inline const QString checkSeparator = QStringLiteral(": ");
inline const QString pass = QStringLiteral("Pass");
inline const QString actionRequired = QStringLiteral("Action Required");

} // namespace Diagnostics

} // namespace quorvane::PluginManagementTexts
