/*
 * Classifies a Mach-O image by processor from its first words. The magic, read big-endian, selects
 * a thin or universal layout, its byte order and, for universal images, the size of each table
 * entry. A thin image is judged by the CPU type word after the magic. A universal image is judged
 * by the first word of every table entry, whose count follows the magic. machOArchitecture works
 * on a buffer in memory, while machOArchitectureOfFile takes the same steps on a file, checking
 * the table against the file's size and reading it in chunks.
 */
#include "Platform/MachOHeader.h"

#include "Platform/RegularFile.h"

#include <QByteArray>

#include <algorithm>

namespace quorvane {

namespace {

constexpr quint32 cpuTypeArm64 = 0x0100000C;
constexpr quint32 cpuTypeX86 = 7;
constexpr quint32 cpuTypeX86_64 = 0x01000007;

struct Layout {
    bool isUniversal = false;
    ByteOrder order = ByteOrder::bigEndian;
    // Of a universal image's entries.
    qint64 entrySize = 0;
};

// The byte-reversed magics select little-endian reading of every later word; entrySize is the
// stride between universal table entries.
std::optional<Layout> layoutOf(quint32 magic) {
    switch (magic) {
    case 0xFEEDFACE:
    case 0xFEEDFACF:
        return Layout{};
    case 0xCEFAEDFE:
    case 0xCFFAEDFE:
        return Layout{.order = ByteOrder::littleEndian};
    case 0xCAFEBABE:
        return Layout{.isUniversal = true, .entrySize = 20};
    case 0xCAFEBABF:
        return Layout{.isUniversal = true, .entrySize = 32};
    case 0xBEBAFECA:
        return Layout{.isUniversal = true, .order = ByteOrder::littleEndian, .entrySize = 20};
    case 0xBFBAFECA:
        return Layout{.isUniversal = true, .order = ByteOrder::littleEndian, .entrySize = 32};
    default:
        return std::nullopt;
    }
}

MachOArchitecture thinArchitecture(std::optional<quint32> cpuType) {
    if (!cpuType)
        return MachOArchitecture::unknown;
    if (*cpuType == cpuTypeArm64)
        return MachOArchitecture::appleSilicon;
    if (*cpuType == cpuTypeX86 || *cpuType == cpuTypeX86_64)
        return MachOArchitecture::intel;
    return MachOArchitecture::unknown;
}

// Feeds the CPU types of a universal image's entries; the entries may come in several chunks.
class UniversalSummary {
public:
    void add(quint32 cpuType) {
        // The flags only accumulate, so the order of the entries and how they are split into
        // chunks cannot change the result, and any other CPU type changes nothing.
        m_appleSilicon = m_appleSilicon || cpuType == cpuTypeArm64;
        m_intel = m_intel || cpuType == cpuTypeX86 || cpuType == cpuTypeX86_64;
    }
    MachOArchitecture result() const {
        if (m_appleSilicon && m_intel)
            return MachOArchitecture::universal;
        if (m_appleSilicon)
            return MachOArchitecture::appleSilicon;
        if (m_intel)
            return MachOArchitecture::intel;
        return MachOArchitecture::unknown;
    }

private:
    bool m_appleSilicon = false;
    bool m_intel = false;
};

// The offset just past the last entry's CPU type, when `count` entries fit in `size` bytes.
std::optional<qint64> universalEnd(quint32 count, qint64 entrySize, qint64 size) {
    if (count == 0)
        return std::nullopt;
    // Entry k starts at 8 + k * entrySize and begins with its CPU type, so the last type ends four
    // bytes into the last entry: 3 entries of 20 bytes need 8 + 2 * 20 + 4 = 52 bytes.
    const qint64 end = 8 + (static_cast<qint64>(count) - 1) * entrySize + 4;
    if (end > size)
        return std::nullopt;
    return end;
}

} // namespace

std::optional<quint32> readUInt32(QByteArrayView bytes, qint64 offset, ByteOrder order) {
    // Written as offset > size - 4, so a buffer shorter than four bytes fails at every offset.
    if (offset < 0 || offset > bytes.size() - 4)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    if (order == ByteOrder::littleEndian)
        return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

MachOArchitecture machOArchitecture(QByteArrayView bytes) {
    if (bytes.size() < 8)
        return MachOArchitecture::unknown;
    // The size check above guarantees both the magic and the following word are in range, so this
    // dereference and the reads at offset 4 succeed.
    const auto layout = layoutOf(*readUInt32(bytes, 0, ByteOrder::bigEndian));
    if (!layout)
        return MachOArchitecture::unknown;
    if (!layout->isUniversal)
        return thinArchitecture(readUInt32(bytes, 4, layout->order));
    const auto count = readUInt32(bytes, 4, layout->order);
    // Checking the count against the buffer before the loop is what lets every read inside it be
    // dereferenced.
    if (!count || !universalEnd(*count, layout->entrySize, bytes.size()))
        return MachOArchitecture::unknown;
    UniversalSummary summary;
    for (quint32 k = 0; k < *count; ++k)
        summary.add(*readUInt32(bytes, 8 + static_cast<qint64>(k) * layout->entrySize, layout->order));
    return summary.result();
}

MachOArchitecture machOArchitectureOfFile(const QString& path, int directoryFd) {
    auto file = RegularFile::open(path, directoryFd);
    if (!file || file->size() < 8)
        return MachOArchitecture::unknown;
    auto header = file->read(0, 8);
    if (!header || header->size() < 8)
        return MachOArchitecture::unknown;
    const auto layout = layoutOf(*readUInt32(*header, 0, ByteOrder::bigEndian));
    if (!layout)
        return MachOArchitecture::unknown;
    if (!layout->isUniversal)
        return thinArchitecture(readUInt32(*header, 4, layout->order));
    const auto count = readUInt32(*header, 4, layout->order);
    if (!count)
        return MachOArchitecture::unknown;
    const auto end = universalEnd(*count, layout->entrySize, file->size());
    if (!end)
        return MachOArchitecture::unknown;
    // The entry table is read in bounded chunks, so a hostile count costs time in proportion to
    // the file's real size and never more memory than one chunk.
    constexpr qint64 entriesPerChunk = 2048;
    UniversalSummary summary;
    for (qint64 first = 0; first < *count; first += entriesPerChunk) {
        // For 5000 entries of 20 bytes, chunks start at entries 0, 2048 and 4096. The last holds
        // 904 entries, is read from 8 + 4096 * 20 = 81928, and is (904 - 1) * 20 + 4 = 18064 bytes
        // long.
        const qint64 entries = std::min<qint64>(entriesPerChunk, *count - first);
        const qint64 offset = 8 + first * layout->entrySize;
        auto chunk = file->read(offset, (entries - 1) * layout->entrySize + 4);
        if (!chunk)
            return MachOArchitecture::unknown;
        for (qint64 k = 0; k < entries; ++k) {
            const auto cpuType = readUInt32(*chunk, k * layout->entrySize, layout->order);
            if (!cpuType) // the file shrank since it was opened
                return MachOArchitecture::unknown;
            summary.add(*cpuType);
        }
    }
    return summary.result();
}

} // namespace quorvane
