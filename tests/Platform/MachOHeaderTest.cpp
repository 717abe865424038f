/*
 * Checks that the Mach-O header reader classifies byte buffers and files as Apple silicon, Intel,
 * universal or unknown, and that its bounded 32-bit reads stay inside a buffer. One table of thin
 * and universal cases is run through both the in-memory reader and the file reader, so the two
 * entry points must agree on every case. A second test cuts one universal image at every length,
 * and the others cover paths that are not regular files and the raw read helper.
 */
#include "Platform/MachOHeader.h"

#include "Support/Fixtures/FixturePluginBundles.h"
#include "Support/Fixtures/TemporaryTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvane {
namespace {

using testing::cpuTypeArm64;
using testing::cpuTypePowerPC;
using testing::cpuTypeX86;
using testing::cpuTypeX86_64;
using testing::thinMachO;
using testing::universalMachO;

// One table row: a label printed on failure, the header bytes, and the classification both readers
// must return.
struct HeaderCase {
    const char* name;
    QByteArray bytes;
    MachOArchitecture expected;
};

std::vector<HeaderCase> headerCases() {
    // Built with a count argument of three for only two CPU types; the case expects unknown.
    QByteArray countPastEnd = universalMachO({cpuTypeArm64, cpuTypeX86_64}, false, false, 3);
    QByteArray lastEntryCut = universalMachO({cpuTypeX86_64, cpuTypeArm64});
    lastEntryCut.truncate(8 + 20 + 3); // the second CPU type lacks its last byte
    QByteArray lastWordOnly = universalMachO({cpuTypeX86_64, cpuTypeArm64});
    lastWordOnly.truncate(8 + 20 + 4); // the second entry's CPU type is all there is of it
    // A thin header cut to eight bytes still holds its magic and CPU type and is classified, while
    // seven bytes is unknown. A universal file is judged by its listed entries, so one with only
    // PowerPC, with no entries, or with a count of 2^32 - 1 is unknown.
    return {
        {"thin 64-bit little-endian arm64", thinMachO(cpuTypeArm64, true, true),
         MachOArchitecture::appleSilicon},
        {"thin 64-bit big-endian arm64", thinMachO(cpuTypeArm64, false, true),
         MachOArchitecture::appleSilicon},
        {"thin 32-bit little-endian x86", thinMachO(cpuTypeX86, true, false), MachOArchitecture::intel},
        {"thin 32-bit big-endian x86_64", thinMachO(cpuTypeX86_64, false, false), MachOArchitecture::intel},
        {"thin PowerPC", thinMachO(cpuTypePowerPC, false, false), MachOArchitecture::unknown},
        {"thin, only eight bytes", thinMachO(cpuTypeArm64).first(8), MachOArchitecture::appleSilicon},
        {"seven bytes", thinMachO(cpuTypeArm64).first(7), MachOArchitecture::unknown},
        {"empty", QByteArray(), MachOArchitecture::unknown},
        {"fat x86_64 + arm64", universalMachO({cpuTypeX86_64, cpuTypeArm64}), MachOArchitecture::universal},
        {"fat64 arm64", universalMachO({cpuTypeArm64}, true), MachOArchitecture::appleSilicon},
        {"fat swapped x86", universalMachO({cpuTypeX86}, false, true), MachOArchitecture::intel},
        {"fat64 swapped x86_64 + arm64", universalMachO({cpuTypeX86_64, cpuTypeArm64}, true, true),
         MachOArchitecture::universal},
        {"fat PowerPC only", universalMachO({cpuTypePowerPC}), MachOArchitecture::unknown},
        {"fat without entries", universalMachO({}), MachOArchitecture::unknown},
        {"fat count past the end", countPastEnd, MachOArchitecture::unknown},
        {"fat last entry cut short", lastEntryCut, MachOArchitecture::unknown},
        {"fat last CPU type just fits", lastWordOnly, MachOArchitecture::universal},
        {"fat count of 2^32 - 1", universalMachO({cpuTypeArm64}, false, false, 0xFFFFFFFF),
         MachOArchitecture::unknown},
        {"ELF",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01\x00",
                    8),
         MachOArchitecture::unknown},
    };
}

TEST(MachOHeader, ReadsThinAndUniversalHeadersFromBytesAndFiles) {
    testing::TemporaryTree tree;
    int index = 0;
    // Each case is also written to its own file, named by a running index, so the file reader is
    // given exactly the bytes the buffer reader saw.
    for (const HeaderCase& headerCase : headerCases()) {
        EXPECT_EQ(machOArchitecture(headerCase.bytes), headerCase.expected) << headerCase.name;
        const QString file = tree.writeFile(QString::number(index++), headerCase.bytes);
        EXPECT_EQ(machOArchitectureOfFile(file), headerCase.expected) << headerCase.name;
    }
}

TEST(MachOHeader, EveryTruncationOfAUniversalFileIsUnknownOrRight) {
    const QByteArray full = universalMachO({cpuTypeX86_64, cpuTypeArm64}, true);
    // The 64-bit universal layout has an eight-byte header and 32-byte entries, so the second
    // entry's CPU type ends at byte 8 + 32 + 4 = 44. Every prefix shorter than 44 must be unknown
    // and every longer one universal; the loop stops one byte short of the full image.
    for (qsizetype length = 0; length < full.size(); ++length) {
        const MachOArchitecture architecture = machOArchitecture(QByteArrayView(full).first(length));
        const bool complete = length >= 8 + 32 + 4;
        EXPECT_EQ(architecture, complete ? MachOArchitecture::universal : MachOArchitecture::unknown)
            << length;
    }
}

// A missing path, a directory with a plug-in extension, and a named pipe all yield unknown; the
// ASSERT stops the test if the pipe cannot be made.
TEST(MachOHeader, FilesThatAreNotRegularAreUnknown) {
    testing::TemporaryTree tree;
    EXPECT_EQ(machOArchitectureOfFile(tree.path("missing")), MachOArchitecture::unknown);
    EXPECT_EQ(machOArchitectureOfFile(tree.makeDirectory("Plugin.clap")), MachOArchitecture::unknown);
    ASSERT_EQ(::mkfifo(tree.path("pipe").toUtf8().constData(), 0644), 0);
    EXPECT_EQ(machOArchitectureOfFile(tree.path("pipe")), MachOArchitecture::unknown);
}

TEST(MachOHeader, GuardedReadsStayInsideTheBuffer) {
    // Five bytes allow four-byte reads at offsets 0 and 1 only, since offset 2 would need a sixth
    // byte. A negative offset, the largest qint64 offset (where adding four overflows), and an
    // empty buffer all give nullopt.
    const QByteArray bytes("\x01\x02\x03\x04\x05", 5);
    EXPECT_EQ(readUInt32(bytes, 0, ByteOrder::bigEndian), 0x01020304u);
    EXPECT_EQ(readUInt32(bytes, 0, ByteOrder::littleEndian), 0x04030201u);
    EXPECT_EQ(readUInt32(bytes, 1, ByteOrder::bigEndian), 0x02030405u);
    EXPECT_EQ(readUInt32(bytes, 2, ByteOrder::bigEndian), std::nullopt);
    EXPECT_EQ(readUInt32(bytes, -1, ByteOrder::bigEndian), std::nullopt);
    EXPECT_EQ(readUInt32(bytes, std::numeric_limits<qint64>::max(), ByteOrder::bigEndian), std::nullopt);
    EXPECT_EQ(readUInt32({}, 0, ByteOrder::bigEndian), std::nullopt);
}

} // namespace
} // namespace quorvane
