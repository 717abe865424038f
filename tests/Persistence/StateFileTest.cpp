/*
 * Checks writing and reading the inventory state file through writeStateFile and readStateFile,
 * and the file locations derived from an Application Support folder. Each fixture test gets a
 * fresh temporary tree, and its path points at the state file inside the tree. The tests pin the
 * exact written text, byte-identical rewrites and exact timestamp round trips. They also check
 * that failed writes leave the previous file and no temporary file, and that each failure kind is
 * reported with its path and sentence.
 */
#include "Persistence/StateFile.h"
#include "Persistence/StateFileLocations.h"

#include "Support/Fixtures/TemporaryTree.h"
#include "Support/Uuid.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

namespace quorvane {
namespace {

// Returns an empty array when the file cannot be opened, so callers only compare contents and
// never tell a missing file from an empty one.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Fills most optional parts so the written text covers nested objects, arrays, UUIDs, fractional
// dates and non-ASCII text.
PersistedInventory smallInventory() {
    PersistedInventory state;
    state.schemaVersion = 3;
    Plugin plugin;
    // UUIDs are parsed here in lower case but appear in upper case in smallInventoryText, so
    // writing normalises them.
    plugin.id = *parseUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    plugin.name = QStringLiteral("Pro-Q 3");
    plugin.manufacturer = QStringLiteral("FabFilter");
    plugin.version = QStringLiteral("3.28");
    plugin.formats = {QStringLiteral("VST3")};
    plugin.architecture = QStringLiteral("Universal");
    plugin.size = QStringLiteral("39.8 MB");
    plugin.path = QStringLiteral("/Library/Audio/Plug-Ins/VST3/Pro-Q 3.vst3");
    plugin.status = PluginStatus::protected_;
    plugin.isProtected = true;
    PluginBundleRecord bundle;
    bundle.format = QStringLiteral("VST3");
    bundle.architecture = QStringLiteral("Universal");
    bundle.size = QStringLiteral("39.8 MB");
    bundle.path = plugin.path;
    bundle.presetRunID = *parseUuid(QStringLiteral("11111111-2222-4333-8444-55555555aaaa"));
    bundle.isProtected = true;
    plugin.bundles = std::vector<PluginBundleRecord>{bundle};
    state.plugins = {plugin};
    // 0.125 is exactly representable in binary, so the expected text can give the decimal exactly.
    state.lastScanDate = Timestamp{740000000.125};
    state.protectedKeys = {QStringLiteral("fabfilter|pro-q 3")};
    HistoryItem item;
    item.id = *parseUuid(QStringLiteral("6a1b0c2d-3e4f-4a5b-8c6d-7e8f9a0b1c2d"));
    item.plugin = QStringLiteral("Pro-Q 3");
    item.kind = HistoryKind::protection;
    item.detail = QStringLiteral("Protected \u201CPro-Q 3\u201D.");
    item.time = QStringLiteral("9:41 AM");
    state.history = {item};
    state.permanentQuarantineRules = std::vector<PermanentQuarantineRule>{
        PermanentQuarantineRule{QStringLiteral("Waves"), Timestamp{739999999}}};
    state.pendingPrivilegedQuarantine = PrivilegedQuarantineRequest{
        QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"),
        {PrivilegedQuarantineItem{QStringLiteral("/Library/Audio/Plug-Ins/VST3/X.vst3"),
                                  QStringLiteral("/Library/Application Support/Quorvane/Quarantine/"
                                                 "12345678-1234-4234-8234-123456789ABC/X.vst3"),
                                  QStringLiteral("12345678-1234-4234-8234-123456789ABC")}}};
    return state;
}

// Expected file text. Keys are sorted at every level, unset optional parts are left out, and
// enumerations are written as display text, for example protected_ as "Protected". The curly
// quotes are raw UTF-8, and a whole-number date has no decimal point.
const char* const smallInventoryText = R"({
    "history": [
        {
            "detail": "Protected “Pro-Q 3”.",
            "id": "6A1B0C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D",
            "kind": "Protection Enabled",
            "plugin": "Pro-Q 3",
            "time": "9:41 AM"
        }
    ],
    "lastScanDate": 740000000.125,
    "pendingPrivilegedQuarantine": {
        "items": [
            {
                "destinationPath": "/Library/Application Support/Quorvane/Quarantine/12345678-1234-4234-8234-123456789ABC/X.vst3",
                "operationID": "12345678-1234-4234-8234-123456789ABC",
                "sourcePath": "/Library/Audio/Plug-Ins/VST3/X.vst3"
            }
        ],
        "transactionID": "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"
    },
    "permanentQuarantineRules": [
        {
            "enabledAt": 739999999,
            "manufacturer": "Waves"
        }
    ],
    "plugins": [
        {
            "architecture": "Universal",
            "bundles": [
                {
                    "architecture": "Universal",
                    "format": "VST3",
                    "isProtected": true,
                    "path": "/Library/Audio/Plug-Ins/VST3/Pro-Q 3.vst3",
                    "presetRunID": "11111111-2222-4333-8444-55555555AAAA",
                    "size": "39.8 MB"
                }
            ],
            "formats": [
                "VST3"
            ],
            "id": "0F8FAD5B-D9CB-469F-A165-70867728950E",
            "isProtected": true,
            "manufacturer": "FabFilter",
            "name": "Pro-Q 3",
            "path": "/Library/Audio/Plug-Ins/VST3/Pro-Q 3.vst3",
            "size": "39.8 MB",
            "status": "Protected",
            "version": "3.28"
        }
    ],
    "protectedKeys": [
        "fabfilter|pro-q 3"
    ],
    "schemaVersion": 3
}
)";

class StateFileTest : public ::testing::Test {
protected:
    testing::TemporaryTree tree;
    // Initialised from the fresh tree, so the folder the file would sit in does not exist until a
    // test writes.
    QString path = inventoryStateFileURL(tree.path());
};

TEST_F(StateFileTest, WritesTheExpectedTextAndCreatesTheFolder) {
    // The folder is absent at first, so a successful write shows that writeStateFile creates it.
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(path).path()));
    const auto written = writeStateFile(smallInventory(), path);
    ASSERT_TRUE(written.has_value()) << written.error().description().toStdString();
    EXPECT_EQ(QString::fromUtf8(contentsOf(path)), QString::fromUtf8(smallInventoryText));
}

// A write, read and rewrite must give the same bytes, so encoding depends only on the value.
TEST_F(StateFileTest, ReadsBackEqualAndASecondSaveIsByteIdentical) {
    ASSERT_TRUE(writeStateFile(smallInventory(), path).has_value());
    const QByteArray first = contentsOf(path);
    const auto read = readStateFile(path);
    ASSERT_TRUE(read.has_value()) << read.error().description().toStdString();
    EXPECT_EQ(*read, smallInventory());
    ASSERT_TRUE(writeStateFile(*read, path).has_value());
    EXPECT_EQ(contentsOf(path), first);
}

TEST_F(StateFileTest, DatesSurviveReadingAndWritingExactly) {
    std::vector<PermanentQuarantineRule> rules;
    // Covers zero, a negative value, values with many fractional digits, a tiny value and one
    // beyond 32-bit range. Reading back must give exactly the same doubles.
    for (const double seconds : {0.0, -1.5, 740000000.1, 761234567.8912345, 1e-7, 3e9 + 0.3})
        rules.push_back(PermanentQuarantineRule{QStringLiteral("M"), Timestamp{seconds}});
    PersistedInventory state;
    state.permanentQuarantineRules = rules;
    ASSERT_TRUE(writeStateFile(state, path).has_value());
    const auto read = readStateFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, state);
}

TEST_F(StateFileTest, AFailedWriteLeavesThePreviousFileAndNoTemporaryFile) {
    ASSERT_TRUE(writeStateFile(smallInventory(), path).has_value());
    const QByteArray before = contentsOf(path);
    const QString folder = QFileInfo(path).path();

    // The target itself being a folder defeats root as well as anyone.
    const QString blocked = folder + QStringLiteral("/blocked.json");
    // A folder is made at the target path so the final replace step fails after the document is
    // prepared.
    ASSERT_TRUE(QDir().mkpath(blocked));
    const auto result = writeStateFile(PersistedInventory{}, blocked);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().failure, StateFileFailure::fileNotCommitted);
    EXPECT_EQ(result.error().path, blocked);
    // The description starts with the path and a fixed lead-in, and ends in a period after the
    // system's reason.
    EXPECT_TRUE(result.error().description().startsWith(
        QStringLiteral("The inventory state file %1 could not be replaced: ").arg(blocked)))
        << result.error().description().toStdString();
    EXPECT_TRUE(result.error().description().endsWith(u'.'));

    EXPECT_EQ(contentsOf(path), before);
    // Hidden entries are listed too, so a leftover temporary dot-file would show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("blocked.json"), QStringLiteral("inventory-state.json")}));
}

// A file-size limit binds root too, so the write fails after the temporary file exists.
class FileSizeLimit {
public:
    // Replaces only the soft limit, keeping the saved hard limit. SIGXFSZ is ignored so that
    // exceeding the limit makes the write fail with EFBIG instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        // When setrlimit fails, active() reports false and the test stops before relying on the
        // limit.
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Restores the limit and then the previous signal handler, so tests that follow can write
    // freely.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
    bool m_active = false;
};

TEST_F(StateFileTest, AWriteThatFailsHalfwayKeepsThePreviousFile) {
    // An empty inventory is written first so the limit can sit just above its size. The larger
    // smallInventory then fails partway through its temporary file.
    ASSERT_TRUE(writeStateFile(PersistedInventory{}, path).has_value());
    const QByteArray before = contentsOf(path);
    {
        // Sixteen bytes above the existing file's size: enough room to start writing, not enough
        // to finish.
        const FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 16);
        ASSERT_TRUE(limit.active());
        const auto result = writeStateFile(smallInventory(), path);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().failure, StateFileFailure::fileNotWritten);
        // The system's own reason, as for a full disk.
        EXPECT_EQ(result.error().reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    }
    // Checked after the block closes, so the size limit is lifted before the file is read.
    EXPECT_EQ(contentsOf(path), before);
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("inventory-state.json")});
}

TEST_F(StateFileTest, AFileWhereTheFolderShouldBeIsReported) {
    // A plain file takes the place of the state file's folder, so creating that folder has to
    // fail.
    tree.writeFile(QStringLiteral("Quorvane"), "not a folder");
    const auto result = writeStateFile(smallInventory(), path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().failure, StateFileFailure::folderNotCreated);
    // The error names the blocking file, not the state file, and that file's contents are left
    // unchanged.
    EXPECT_EQ(result.error().path, tree.path(QStringLiteral("Quorvane")));
    EXPECT_EQ(contentsOf(tree.path(QStringLiteral("Quorvane"))), QByteArray("not a folder"));
}

TEST_F(StateFileTest, ReadingReportsAMissingFileAndAnUndecodableDocumentApart) {
    // Nothing has been written in this fresh tree, so the read fails at the file itself.
    const auto missing = readStateFile(path);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().failure, StateFileFailure::fileNotRead);

    tree.writeFile(QStringLiteral("Quorvane/inventory-state.json"),
                   R"({"plugins": [], "protectedKeys": []})");
    const auto undecodable = readStateFile(path);
    ASSERT_FALSE(undecodable.has_value());
    EXPECT_EQ(undecodable.error().failure, StateFileFailure::documentNotDecoded);
    // The description joins the path with the decoder's own sentence about the missing key.
    EXPECT_EQ(undecodable.error().description(),
              QStringLiteral("The inventory state file %1 is not a readable inventory record: "
                             "The value of \u201Chistory\u201D is missing.")
                  .arg(path));

    QDir().mkpath(path + QStringLiteral(".d"));
    // A directory cannot be read as a file, so it counts as fileNotRead, not as a bad document.
    EXPECT_EQ(readStateFile(path + QStringLiteral(".d")).error().failure, StateFileFailure::fileNotRead);
}

TEST_F(StateFileTest, NoApplicationSupportFolderMeansNoLocationAndNoWrite) {
    // An empty Application Support folder gives an empty location, which writeStateFile reports as
    // noLocation instead of writing to a relative path.
    EXPECT_EQ(inventoryStateFileURL(QString()), QString());
    const auto result = writeStateFile(smallInventory(), inventoryStateFileURL(QString()));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().failure, StateFileFailure::noLocation);
    EXPECT_EQ(
        result.error().description(),
        QStringLiteral("The system reports no Application Support folder for the inventory state file."));
}

TEST(StateFileLocations, CurrentAndLegacyPathsLieBeneathTheApplicationSupportFolder) {
    // The current state file and the legacy state file and quarantine folder sit in two different
    // application folders under the same root.
    EXPECT_EQ(inventoryStateFileURL(QStringLiteral("/home/a/.local/share")),
              QStringLiteral("/home/a/.local/share/Quorvane/inventory-state.json"));
    EXPECT_EQ(legacyInventoryStateFileURL(QStringLiteral("/home/a/.local/share")),
              QStringLiteral("/home/a/.local/share/Ostrevel/inventory-state.json"));
    EXPECT_EQ(legacyQuarantineFolderURL(QStringLiteral("/home/a/.local/share")),
              QStringLiteral("/home/a/.local/share/Ostrevel/Quarantine"));

    // The overloads without arguments use Qt's generic data location as the Application Support
    // folder.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(applicationSupportFolder(), dataHome);
    EXPECT_EQ(inventoryStateFileURL(), dataHome + QStringLiteral("/Quorvane/inventory-state.json"));
    EXPECT_EQ(legacyQuarantineFolderURL(), dataHome + QStringLiteral("/Ostrevel/Quarantine"));
}

} // namespace
} // namespace quorvane
