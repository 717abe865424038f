// The bundle metadata readers of the scanner: names, version, manufacturer, architecture, size and
// the products of the Audio Unit registry. None of them fails; each has its fallback.

#include "Discovery/PluginScanner.h"

#include "Discovery/ScannerTexts.h"
#include "Platform/DirectoryWalker.h"
#include "Platform/MachOHeader.h"
#include "Platform/PropertyList.h"
#include "Support/LocaleText.h"
#include "Support/Paths.h"
#include "Support/PlainText.h"
#include "Support/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace quorvane::PluginScanner {

namespace {

const QString displayNameKey = QStringLiteral("CFBundleDisplayName");
const QString nameKey = QStringLiteral("CFBundleName");
const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
const QString versionKey = QStringLiteral("CFBundleVersion");
const QString identifierKey = QStringLiteral("CFBundleIdentifier");
const QString executableKey = QStringLiteral("CFBundleExecutable");
const QString legacyExecutableKey = QStringLiteral("NSExecutable");

// Uses lstat, so a link is reported as itself and never followed; bundleByteSize relies on this to
// count a link by its own size instead of walking what it points to.
std::optional<struct stat> linkStatus(const QString& path) {
    struct stat status {};
    if (::lstat(path.toUtf8().constData(), &status) != 0)
        return std::nullopt;
    return status;
}

// A bundle folder held open while it is read, so that its files are looked up from it rather than
// by their whole paths. Opening follows a link, as opening a bundle by its name does; anything
// that is not a folder is no bundle.
class BundleFolder {
public:
    // A failed open (a missing path, or anything that is not a folder once links are followed)
    // leaves m_fd negative; info() and executable() then return empty or none.
    explicit BundleFolder(const QString& path)
        : m_fd(::open(path.toUtf8().constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)) {}
    // Copying is deleted so that one descriptor has one owner and is closed exactly once.
    BundleFolder(const BundleFolder&) = delete;
    BundleFolder& operator=(const BundleFolder&) = delete;
    ~BundleFolder() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Contents/Info.plist, else Info.plist at the top; empty when the list cannot be read.
    QVariantMap info() const {
        if (!isOpen())
            return {};
        // Both candidates are looked up through m_fd; when neither can be read as a dictionary the
        // map is empty and every caller falls back.
        const QString deep = QStringLiteral("Contents/Info.plist");
        auto dictionary =
            readPropertyListDictionary(exists(deep) ? deep : QStringLiteral("Info.plist"), m_fd);
        return dictionary ? *dictionary : QVariantMap();
    }

    // Relative to the bundle. Named as the platform names it: by CFBundleExecutable, else by the
    // older NSExecutable, else after the bundle itself; so a bundle whose Info.plist is missing or
    // unreadable still has one.
    std::optional<QString> executable(const QVariantMap& info, const QString& bundlePath) const {
        if (!isOpen())
            return std::nullopt;
        // Default when neither key gives a usable name, e.g. "/Library/X/Foo.vst3" gives "Foo". A
        // key whose value is not a string, or is empty, is skipped and the next key is tried.
        QString name = deletingPathExtension(lastPathComponent(bundlePath));
        for (const QString& key : {executableKey, legacyExecutableKey}) {
            const QVariant value = info.value(key);
            if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) {
                name = value.toString();
                break;
            }
        }
        // The name comes from the bundle: it may only name a file in its own folder.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
            return std::nullopt;
        // A bundle with a Contents folder keeps its executable in Contents/MacOS; a flat bundle
        // keeps it at its top level.
        const QString relative =
            isFolder(QStringLiteral("Contents")) ? QStringLiteral("Contents/MacOS/") + name : name;
        // The lookup follows links, so a link to a file counts but a dangling link does not.
        if (!exists(relative))
            return std::nullopt;
        return relative;
    }

private:
    // fstatat with flag 0 follows a final link and resolves `relative` against the held folder,
    // never against the working directory.
    std::optional<struct stat> status(const QString& relative) const {
        struct stat result {};
        if (::fstatat(m_fd, relative.toUtf8().constData(), &result, 0) != 0)
            return std::nullopt;
        return result;
    }
    bool exists(const QString& relative) const { return status(relative).has_value(); }
    bool isFolder(const QString& relative) const {
        const auto result = status(relative);
        return result && S_ISDIR(result->st_mode);
    }

    // Negative when the folder could not be opened.
    int m_fd;
};

// Spaces and tabs, without line breaks.
bool isBlankCharacter(QChar character) {
    // Tab plus the Unicode space separators; a line break counts as content, so "\n" alone is not
    // blank.
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

bool containsLetter(const QString& text) {
    // Iterates code points, so a letter outside the Basic Multilingual Plane is tested whole
    // rather than as two surrogates.
    for (char32_t codePoint : text.toUcs4()) {
        if (QChar::isLetter(codePoint))
            return true;
    }
    return false;
}

// First character of every word upper case, the rest lower case; words end at white space.
QString capitalizedWords(const QString& text) {
    // Example: "north  lake-x" gives "North  Lake-x". Any white space, line breaks included,
    // starts a new word, and each code point is cased on its own, so the reserve is only a hint.
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (char32_t codePoint : text.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        if (QChar::isSpace(codePoint)) {
            result.append(character);
            wordStart = true;
            continue;
        }
        result.append(wordStart ? uppercasedLocaleIndependent(character)
                                : lowercasedLocaleIndependent(character));
        wordStart = false;
    }
    return result;
}

} // namespace

// The switch names every enumerator; unknown, or any value outside the enum, reaches the final
// return.
QString architectureLabel(MachOArchitecture architecture) {
    switch (architecture) {
    case MachOArchitecture::appleSilicon:
        return ScannerTexts::appleSilicon;
    case MachOArchitecture::intel:
        return ScannerTexts::intel;
    case MachOArchitecture::universal:
        return ScannerTexts::universal;
    case MachOArchitecture::unknown:
        break;
    }
    return ScannerTexts::unknown;
}

// A number or other non-string value gives none, without conversion. An empty string also gives
// none, since all_of over an empty range is true. "  Foo " is returned as "  Foo ".
std::optional<QString> nonBlankString(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (std::all_of(text.begin(), text.end(), isBlankCharacter))
        return std::nullopt;
    return text;
}

// Four stages, first hit wins: a table key contained in the joined display name, name and
// identifier; then the first non-blank value among the listed Info.plist keys; then the first
// usable identifier component; then the unknown text.
QString resolveManufacturer(const QVariantMap& info, const std::optional<QString>& bundleIdentifier) {
    QStringList searchParts;
    for (const std::optional<QString>& part : {nonBlankString(info.value(displayNameKey)),
                                               nonBlankString(info.value(nameKey)), bundleIdentifier}) {
        if (part)
            searchParts.append(*part);
    }
    // Lowercased and then composed to NFC, so a table key can only match if it is written in lower
    // case and composed form. Table order decides between two keys that both occur.
    const QString search = nfc(lowercasedLocaleIndependent(searchParts.join(QLatin1Char(' '))));
    for (const auto& [key, displayName] : ScannerTexts::manufacturerDisplayTable()) {
        if (search.contains(key))
            return displayName;
    }

    for (const QString& key : ScannerTexts::infoPlistManufacturerKeys()) {
        if (auto manufacturer = nonBlankString(info.value(key)))
            return *manufacturer;
    }

    // Example: for "com.north-lake.reverb", if "com" is a stop word and "north-lake" is not, the
    // result is "North Lake". Empty components are dropped by SkipEmptyParts.
    if (bundleIdentifier) {
        const auto& stopWords = ScannerTexts::bundleIdentifierStopWords();
        for (const QString& part : bundleIdentifier->split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
            const QString lowered = lowercasedLocaleIndependent(part);
            if (std::any_of(stopWords.begin(), stopWords.end(),
                            [&](const QString& word) { return plainEqual(word, lowered); }))
                continue;
            // A component with no letters at all, such as "123", is never taken as a name.
            if (!containsLetter(part))
                continue;
            return capitalizedWords(QString(part).replace(QLatin1Char('-'), QLatin1Char(' ')));
        }
    }
    return ScannerTexts::unknown;
}

// None gives the unknown label without touching the disk; otherwise the header is read from the
// file at that path.
QString architecture(const std::optional<QString>& executable) {
    if (!executable)
        return ScannerTexts::unknown;
    return architectureLabel(machOArchitectureOfFile(*executable));
}

// A plain file, or a link, gives its own size. A path that cannot be opened as a folder gives 0.
// On cancellation the partial total is returned. The sum saturates at the qint64 maximum instead
// of overflowing.
qint64 bundleByteSize(const QString& bundlePath, ScanControl& control) {
    if (const auto status = linkStatus(bundlePath); status && !S_ISDIR(status->st_mode))
        return static_cast<qint64>(status->st_size);
    auto walker = DirectoryWalker::open(bundlePath);
    if (!walker)
        return 0;
    qint64 total = 0;
    while (auto entry = walker->next()) {
        if (control.isCancellationRequested())
            return total;
        if (entry->isRegularFile && entry->fileSize)
            total = total > std::numeric_limits<qint64>::max() - *entry->fileSize
                        ? std::numeric_limits<qint64>::max()
                        : total + *entry->fileSize;
    }
    return total;
}

// The folder is opened once, and Info.plist and the executable are both read through that
// descriptor. Example: with no display name and a CFBundleName of "  ", the name falls back to the
// file name without its extension.
DiscoveredBundle readBundle(const QString& bundlePath, const QString& format, ScanControl& control) {
    const BundleFolder folder(bundlePath);
    const QVariantMap info = folder.info();
    DiscoveredBundle bundle;
    bundle.name = nonBlankString(info.value(displayNameKey))
                      .or_else([&] { return nonBlankString(info.value(nameKey)); })
                      .value_or(deletingPathExtension(lastPathComponent(bundlePath)));
    bundle.version = nonBlankString(info.value(shortVersionKey))
                         .or_else([&] { return nonBlankString(info.value(versionKey)); })
                         .value_or(ScannerTexts::unavailable);
    const std::optional<QString> identifier = nonBlankString(info.value(identifierKey));
    bundle.manufacturer = resolveManufacturer(info, identifier);
    // A .clap that is a single file cannot be opened as a folder, so it has no executable here and
    // its architecture is read from the path itself.
    if (const auto executable = folder.executable(info, bundlePath))
        bundle.architecture = architectureLabel(machOArchitectureOfFile(*executable, folder.fd()));
    else if (lowercasedLocaleIndependent(pathExtension(bundlePath)) == QLatin1String("clap"))
        bundle.architecture = architecture(bundlePath);
    else
        bundle.architecture = architecture(std::nullopt);
    // Measured last, so a cancellation during the walk still returns a bundle whose other fields
    // are complete.
    bundle.byteSize = bundleByteSize(bundlePath, control);
    bundle.format = format;
    bundle.path = bundlePath;
    return bundle;
}

// The first prefix that matches, compared case-insensitively, is cut from the trimmed original by
// its own length and the rest is trimmed again. With no match the trimmed name is returned
// unchanged.
QString registryDisplayName(const QString& componentName) {
    const QString trimmed = componentName.trimmed();
    const QString lowered = lowercasedLocaleIndependent(trimmed);
    for (const QString& prefix : ScannerTexts::registryNamePrefixes()) {
        if (lowered.startsWith(lowercasedLocaleIndependent(prefix)))
            return trimmed.mid(prefix.size()).trimmed();
    }
    return trimmed;
}

// No registry gives an empty list. Only components whose lowercased, composed manufacturer and
// name contain the fixed vendor word are kept. Each product gets a fresh id, the shared
// placeholder texts, the hosted-by-shell status and protection.
std::vector<Plugin> audioUnitRegistryPlugins(const Environment& environment) {
    std::vector<Plugin> products;
    if (!environment.registry)
        return products;
    // Keyed by "Waves|" and the cleaned name, lower case; a later component replaces an earlier one.
    std::unordered_map<QString, size_t, PlainHash, PlainEqualTo> indexByKey;
    for (const AudioUnitComponent& component : environment.registry->allComponents()) {
        const QString text =
            lowercasedLocaleIndependent(component.manufacturerName + QLatin1Char(' ') + component.name);
        if (!nfc(text).contains(QLatin1String("waves")))
            continue;
        const QString name = registryDisplayName(component.name);
        // A name left empty by prefix removal, or one naming the shell itself, is not a product.
        if (name.isEmpty() || localizedCaseInsensitiveContains(name, QStringLiteral("WaveShell")))
            continue;
        Plugin plugin;
        plugin.id = makeUuid();
        plugin.name = name;
        plugin.manufacturer = ScannerTexts::waves;
        plugin.version =
            component.versionString.isEmpty() ? ScannerTexts::unavailable : component.versionString;
        plugin.formats = QStringList{ScannerTexts::audioUnitFormat};
        plugin.architecture = ScannerTexts::viaWaveShell;
        plugin.size = ScannerTexts::sharedSize;
        plugin.path = ScannerTexts::registryPath;
        plugin.status = PluginStatus::hostedByShell;
        plugin.isProtected = true;
        // An empty list, since registry products have no bundle files of their own on disk.
        plugin.bundles = std::vector<PluginBundleRecord>{};
        const QString key = lowercasedLocaleIndependent(ScannerTexts::waves + QLatin1Char('|') + name);
        // Example: "Foo" and then "foo" give one product, at the index where "Foo" first appeared,
        // holding the later component's data.
        if (auto found = indexByKey.find(key); found != indexByKey.end()) {
            products[found->second] = std::move(plugin);
        } else {
            indexByKey.emplace(key, products.size());
            products.push_back(std::move(plugin));
        }
    }
    return products;
}

} // namespace quorvane::PluginScanner
