// The registry hive on SQLite and private profile files.
#include "platform/core/cstring.h"
#include "platform/registry/privateprofile.h"
#include "platform/registry/registry.h"

#include "support/damaged_hive.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Closes a key handle on scope exit.
struct Key {
    // Null until an open or create succeeds; failed calls must leave it null, as the tests check.
    HKEY h = nullptr;
    ~Key()
    {
        if (h)
            RegCloseKey(h);
    }
    // Lets a Key be passed where the registry calls take an HKEY* out-parameter, so the handle
    // lands in h.
    HKEY* operator&() { return &h; }
    // Lets a Key stand as the parent handle in further calls.
    operator HKEY() const { return h; }
};

// Paths are taken from the root of HKEY_LOCAL_MACHINE.
LSTATUS Open(const wchar_t* path, REGSAM sam, Key& key)
{
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, sam, &key);
}

// Always asks for read and write access and a non-volatile key; disposition, when given, tells a
// new key from an existing one.
LSTATUS Create(HKEY parent, const wchar_t* path, Key& key, DWORD* disposition = nullptr)
{
    return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                           disposition);
}

// What shows that a file was left alone: the same inode, size, mode, time of
// the last change and first megabyte.
struct FileState {
    // A changed inode shows a file replaced by another under its name, even if the bytes match.
    ino_t ino = 0;
    // -1 marks a file that could not be stat'ed.
    off_t size = -1;
    mode_t mode = 0;
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
    long long mtimeNs = 0;
    QByteArray head;

    // Compares every field, the head bytes included.
    bool operator==(const FileState&) const = default;
};

// When stat fails, the default state comes back, so two missing files compare equal.
FileState StateOf(const QString& path)
{
    FileState state;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return state;
    // head is left empty here and filled only for regular files below.
    state = {st.st_ino, st.st_size, st.st_mode, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, {}};
    QFile f(path);
    // Only regular files are opened, so a directory or FIFO is never read and gets an empty head;
    // at most 1 MiB is read.
    if (S_ISREG(st.st_mode) && f.open(QIODevice::ReadOnly))
        state.head = f.read(1 << 20);
    return state;
}

// Lets gtest print a FileState on failure: mode in octal, head as hex of its first 64 bytes.
std::ostream& operator<<(std::ostream& os, const FileState& s)
{
    return os << "ino " << s.ino << ", size " << s.size << ", mode " << std::oct << s.mode << std::dec << ", mtime "
              << s.mtimeNs << ", head " << s.head.left(64).toHex().toStdString();
}

// Permission, setuid, setgid and sticky bits only, so a file made 01640 compares as 01640; 0 when
// stat fails.
mode_t ModeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each test gets its own hive file, named through WINREG_HKLM_DB.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The folder does not exist yet: the first writer makes it.
        m_db = m_dir.filePath("machine/hklm.sqlite");
        ::setenv("WINREG_HKLM_DB", QFile::encodeName(m_db).constData(), 1);
    }
    void TearDown() override
    {
        // Every Key is local to its test and closed by then, so any handle still open or
        // descriptor still held on the hive was leaked by the registry code.
        EXPECT_EQ(RegOpenHandleCount(), 0);
        EXPECT_EQ(DescriptorsOn(m_db), 0);
    }

    QTemporaryDir m_dir;
    QString m_db;
};

TEST_F(RegistryTest, FreshHiveHoldsSoftwareAndMatchesNamesWithoutCase)
{
    {
        Key soft;
        // Readers never create the hive.
        EXPECT_EQ(Open(L"Software", KEY_READ, soft), ERROR_FILE_NOT_FOUND);
        EXPECT_FALSE(QFile::exists(m_db));
    }
    Key soft;
    // Asking for write access is what creates the hive file.
    ASSERT_EQ(Open(L"Software", KEY_READ | KEY_WRITE, soft), ERROR_SUCCESS);
    EXPECT_TRUE(QFile::exists(m_db));

    Key app, again, byPath;
    DWORD disposition = 0;
    // Both Vendor and App are made in one call; the disposition is about App.
    ASSERT_EQ(Create(soft, L"Vendor\\App", app, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The same key reached from the root under other spellings is found, not made again.
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\vendor\\aPP", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(Open(L"software\\VENDOR\\app", KEY_READ, byPath), ERROR_SUCCESS);

    // Non-ASCII names fold too.
    Key umlaut, umlautUpper;
    // Folding is per character: ß does not become SS, so GRÖSSE is not found while GRÖßE matches,
    // Ö folding to ö.
    ASSERT_EQ(Create(app, L"Größe", umlaut), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(app, L"GRÖSSE", 0, KEY_READ, &umlautUpper), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(app, L"GRÖßE", 0, KEY_READ, &umlautUpper), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytes)
{
    // Stored in host byte order; on little-endian it is the bytes 12 34 56 78 of the Number case.
    const DWORD dword = 0x78563412;
    // Four UTF-16 units with the terminator, so sizeof gives the 8 bytes of the Text case.
    const char16_t text[] = u"ab\u00e9";
    const BYTE bytes[] = {0x00, 0xFF, 0x3C};
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Case cases[] = {
        {L"Number", REG_DWORD, {0x12, 0x34, 0x56, 0x78}},
        {L"Text", REG_SZ, {'a', 0, 'b', 0, 0xe9, 0, 0, 0}},
        {L"Block", REG_BINARY, {0x00, 0xFF, 0x3C}},
        {L"Empty", REG_BINARY, {}},
    };
    Key section;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\App\\Section", section), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Block", 0, REG_BINARY, bytes, 3), ERROR_SUCCESS);
    // Null data with size 0 stores a value of length zero.
    ASSERT_EQ(RegSetValueExW(section, L"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        // The name matches without regard to case.
        std::wstring upper(c.name);
        for (wchar_t& ch : upper)
            ch = wchar_t(std::towupper(wint_t(ch)));
        DWORD type = 0;
        // A sentinel: a size query with no buffer must replace it with the value's length.
        DWORD size = 12345;
        ASSERT_EQ(RegQueryValueExW(section, upper.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.data.size());

        // Four spare bytes filled with 0xEE show any write beyond the value.
        std::vector<BYTE> buffer(c.data.size() + 4, 0xEE);
        size = DWORD(buffer.size());
        ASSERT_EQ(RegQueryValueExW(section, c.name, nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.data.size());
        EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), c.data);
        EXPECT_EQ(buffer[size], 0xEE) << "wrote past the value";

        // An empty value has no buffer one byte short, and size - 1 would wrap around.
        if (!c.data.empty()) {
            // One byte too small fails with ERROR_MORE_DATA and still reports the size needed.
            std::vector<BYTE> small(c.data.size() - 1, 0xEE);
            size = DWORD(small.size());
            EXPECT_EQ(RegQueryValueExW(section, c.name, nullptr, nullptr, small.data(), &size), ERROR_MORE_DATA);
            EXPECT_EQ(size, c.data.size());
        }
    }

    // Setting a value again replaces type and data.
    ASSERT_EQ(RegSetValueExW(section, L"NUMBER", 0, REG_BINARY, bytes, 2), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(section, L"Number", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    // Two bytes of the three given.
    EXPECT_EQ(size, 2u);
}

TEST_F(RegistryTest, DeletionFollowsTheRegistrysRules)
{
    Key app, child, leaf;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\App", app), ERROR_SUCCESS);
    // Both levels are made; Parent then holds a subkey.
    ASSERT_EQ(Create(app, L"Parent\\Child", child), ERROR_SUCCESS);
    ASSERT_EQ(Create(app, L"Leaf", leaf), ERROR_SUCCESS);
    const BYTE one[] = {1};
    ASSERT_EQ(RegSetValueExW(leaf, L"Value", 0, REG_BINARY, one, 1), ERROR_SUCCESS);

    // A key with subkeys stays.
    EXPECT_EQ(RegDeleteKeyW(app, L"Parent"), ERROR_ACCESS_DENIED);
    Key parent;
    // The refused delete left Parent in place.
    EXPECT_EQ(RegOpenKeyExW(app, L"PARENT", 0, KEY_READ, &parent), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyW(app, L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(leaf, L"Missing"), ERROR_FILE_NOT_FOUND);
    // Values match without case; after one delete the second finds nothing.
    EXPECT_EQ(RegDeleteValueW(leaf, L"VALUE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(leaf, L"Value"), ERROR_FILE_NOT_FOUND);
    // Put back, so the key deleted next has a value to take with it.
    ASSERT_EQ(RegSetValueExW(leaf, L"Value", 0, REG_BINARY, one, 1), ERROR_SUCCESS);

    // A deleted key takes its values with it; handles on it stop working.
    EXPECT_EQ(RegDeleteKeyW(app, L"leaf"), ERROR_SUCCESS);
    DWORD size = 0;
    // The handle opened before the delete now reports ERROR_KEY_DELETED instead of a missing
    // value.
    EXPECT_EQ(RegQueryValueExW(leaf, L"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(leaf, L"Value", 0, REG_BINARY, one, 1), ERROR_KEY_DELETED);
    Key recreated;
    DWORD disposition = 0;
    // A key of the same name is new and has no values.
    ASSERT_EQ(Create(app, L"Leaf", recreated, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegQueryValueExW(recreated, L"Value", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The old handle does not attach to the new key of the same name.
    EXPECT_EQ(RegQueryValueExW(leaf, L"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);

    // Child first, then Parent, which now has no subkeys.
    EXPECT_EQ(RegDeleteKeyW(parent, L"Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(app, L"Parent"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, HandlesCarryTheirAccessAndCloseOnce)
{
    Key created;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor", created), ERROR_SUCCESS);
    Key reading;
    ASSERT_EQ(Open(L"Software\\Vendor", KEY_READ, reading), ERROR_SUCCESS);
    const BYTE one[] = {1};
    // A handle opened with KEY_READ alone refuses every change.
    EXPECT_EQ(RegSetValueExW(reading, L"Value", 0, REG_BINARY, one, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reading, L"Value"), ERROR_ACCESS_DENIED);
    Key sub;
    EXPECT_EQ(Create(reading, L"Sub", sub), ERROR_ACCESS_DENIED);
    // The failed create leaves the out-handle null.
    EXPECT_EQ(sub.h, nullptr);

    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &h), ERROR_SUCCESS);
    // created, reading and h; sub never opened.
    EXPECT_EQ(RegOpenHandleCount(), 3);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    // A handle closes once; the second close finds it gone.
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    // Closing the predefined root succeeds and does not count as an open handle.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

// Root passes every permission test, so these two stand for a machine the
// process may not write: a hive file without write bits, and a hive whose
// folder cannot exist because a plain file holds its name.
TEST_F(RegistryTest, WithoutTheRightToWriteNothingIsCreatedOrChanged)
{
    // A hive with a value in it, then made read-only.
    const QString readOnly = m_dir.filePath("ro/hklm.sqlite");
    ::setenv("WINREG_HKLM_DB", QFile::encodeName(readOnly).constData(), 1);
    {
        // Filled while writable, so the hive exists with one value.
        Key app;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor", app), ERROR_SUCCESS);
        const BYTE one[] = {1};
        ASSERT_EQ(RegSetValueExW(app, L"Value", 0, REG_BINARY, one, 1), ERROR_SUCCESS);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    // Its bytes, to show below that nothing was written.
    const QByteArray before = ReadAll(readOnly);

    // A plain file named plain, so the hive's folder plain cannot be made.
    ASSERT_TRUE(QFile(m_dir.filePath("plain")).open(QIODevice::WriteOnly));
    const QString underFile = m_dir.filePath("plain/hklm.sqlite");

    struct Case {
        const char* what;
        QString path;
        LSTATUS read;  // opening for reading alone
    };
    // The read-only hive still opens for reading; below the plain file there is no hive to read.
    const Case cases[] = {
        {"hive file without write bits", readOnly, ERROR_SUCCESS},
        {"hive folder below a plain file", underFile, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("WINREG_HKLM_DB", QFile::encodeName(c.path).constData(), 1);
        Key soft, created, vendor;
        // Any request that includes write access is refused, whatever the other bits.
        EXPECT_EQ(Open(L"Software", KEY_READ | KEY_WRITE, soft), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Open(L"Software", KEY_WRITE, soft), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor", created), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Other", created), ERROR_ACCESS_DENIED);
        EXPECT_EQ(soft.h, nullptr);
        EXPECT_EQ(created.h, nullptr);
        // Failed opens leave no handle and no descriptor behind.
        EXPECT_EQ(RegOpenHandleCount(), 0);
        EXPECT_EQ(DescriptorsOn(c.path), 0);

        EXPECT_EQ(Open(L"Software\\Vendor", KEY_READ, vendor), c.read);
        if (c.read == ERROR_SUCCESS) {
            BYTE value = 0;
            DWORD size = 1;
            EXPECT_EQ(RegQueryValueExW(vendor, L"Value", nullptr, nullptr, &value, &size), ERROR_SUCCESS);
            EXPECT_EQ(value, 1);
            EXPECT_EQ(RegDeleteValueW(vendor, L"Value"), ERROR_ACCESS_DENIED);
            EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Vendor"), ERROR_ACCESS_DENIED);
        }
    }
    EXPECT_EQ(ReadAll(readOnly), before);
    // No attempt made the folder in place of the file.
    EXPECT_FALSE(QFileInfo(m_dir.filePath("plain")).isDir());

    // A handle opened for writing loses the right with the file.
    ::setenv("WINREG_HKLM_DB", QFile::encodeName(m_db).constData(), 1);
    Key writable;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor", writable), ERROR_SUCCESS);
    // The mode changes after the handle was opened with write access.
    ASSERT_EQ(::chmod(QFile::encodeName(m_db).constData(), 0444), 0);
    const BYTE two[] = {2};
    // The write right is checked again at the call, not only at open.
    EXPECT_EQ(RegSetValueExW(writable, L"Value", 0, REG_BINARY, two, 1), ERROR_ACCESS_DENIED);
}

// Hives that are not sound, put where an open handle's hive was: every call
// fails as it does without the hive, and the file stays as it was.
TEST_F(RegistryTest, HostileHivesFailEveryCallAndStayAsTheyAre)
{
    {
        Key app, sub;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\App", app), ERROR_SUCCESS);
        ASSERT_EQ(Create(app, L"Sub", sub), ERROR_SUCCESS);
        // Fifty DWORD values v0 to v49, each holding its own index.
        for (DWORD i = 0; i < 50; ++i) {
            const std::wstring name = L"v" + std::to_wstring(i);
            ASSERT_EQ(RegSetValueExW(app, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4),
                      ERROR_SUCCESS);
        }
    }
    const QByteArray sound = ReadAll(m_db);
    // The reference copy passes SQLite's integrity check.
    ASSERT_EQ(IntegrityCheck(m_db), "ok");
    // Opened on the sound hive, so the cases below also test handles opened before the damage.
    Key reading, writing;
    ASSERT_EQ(Open(L"Software\\Vendor\\App", KEY_READ, reading), ERROR_SUCCESS);
    ASSERT_EQ(Open(L"Software\\Vendor\\App", KEY_READ | KEY_WRITE, writing), ERROR_SUCCESS);

    // True only if the file was truncated and every byte written and flushed.
    const auto writeFile = [&](const QByteArray& bytes) {
        QFile f(m_db);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
    };
    struct Case {
        const char* what;
        std::function<bool()> spoil;
        LSTATUS read;    // opening for reading, querying a value
        LSTATUS open;    // opening for writing
        LSTATUS change;  // creating a key, setting or deleting a value, deleting a key
    };
    // Garbage and truncation make a file that cannot be read as a hive; read-only still reads; a
    // directory in the file's place reads as unreadable and refuses writes as denied.
    const Case cases[] = {
        {"garbage", [&] { return writeFile(QByteArray(8192, '\x5A')); }, ERROR_CANTREAD, ERROR_CANTWRITE,
         ERROR_CANTWRITE},
        {"truncated", [&] { return writeFile(sound.left(sound.size() / 2)); }, ERROR_CANTREAD, ERROR_CANTWRITE,
         ERROR_CANTWRITE},
        {"read-only", [&] { return ::chmod(QFile::encodeName(m_db).constData(), 0444) == 0; }, ERROR_SUCCESS,
         ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"directory", [&] { return QFile::remove(m_db) && QDir().mkdir(m_db); }, ERROR_CANTREAD, ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED},
        {"damaged key index",
         [&] {
             // Vendor is Software's only subkey.
             return DamageKeyIndex(m_db, "VENDOR")
                    && IntegrityCheck(m_db).find("missing from index sqlite_autoindex_keys_1") != std::string::npos;
         },
         ERROR_CANTREAD, ERROR_CANTWRITE, ERROR_CANTWRITE},
    };
    const DWORD seven = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the directory case; on a file it does nothing.
        QDir().rmdir(m_db);
        // Each case starts from the sound bytes.
        ASSERT_TRUE(writeFile(sound));
        ASSERT_TRUE(c.spoil());
        // Taken after the damage, so any later write, even a repair, shows as a change.
        const FileState before = StateOf(m_db);

        Key opened, created;
        EXPECT_EQ(Open(L"Software\\Vendor\\App", KEY_READ, opened), c.read);
        EXPECT_EQ(Open(L"Software\\Vendor\\App", KEY_READ | KEY_WRITE, created), c.open);
        // created is still null here, as the open just before it was refused in every case.
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\App\\New", created), c.change);
        DWORD value = 0;
        DWORD size = 4;
        // The handle opened earlier reads through the damaged file; on failure value stays 0.
        EXPECT_EQ(RegQueryValueExW(reading, L"v7", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), c.read);
        EXPECT_EQ(value, c.read == ERROR_SUCCESS ? 7u : 0u);
        EXPECT_EQ(RegSetValueExW(writing, L"v7", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), c.change);
        EXPECT_EQ(RegSetValueExW(writing, L"v999", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), c.change);
        EXPECT_EQ(RegDeleteValueW(writing, L"v7"), c.change);
        EXPECT_EQ(RegDeleteKeyW(writing, L"Sub"), c.change);

        // Same inode, size, mode, time and first megabyte: nothing touched the file.
        EXPECT_EQ(StateOf(m_db), before);
        EXPECT_EQ(DescriptorsOn(m_db), 0);
        // A directory has no bytes to read.
        if (!QFileInfo(m_db).isDir()) {
            EXPECT_EQ(ReadAll(m_db).size(), before.size);
        }
    }
    // The sound hive again: nothing was lost.
    QDir().rmdir(m_db);
    ::chmod(QFile::encodeName(m_db).constData(), 0644);
    ASSERT_TRUE(writeFile(sound));
    DWORD value = 0;
    DWORD size = 4;
    // The handle opened before all the damage reads the last value once the sound file is back.
    EXPECT_EQ(RegQueryValueExW(reading, L"v49", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 49u);
}

class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("settings.ini");
        // The wide path the profile calls take.
        m_name = m_path.toStdWString();
    }
    void WriteFile(const QByteArray& text)
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    std::wstring Get(const wchar_t* section, const wchar_t* entry, const wchar_t* def = L"<none>")
    {
        wchar_t buffer[256];
        const DWORD n = GetPrivateProfileStringW(section, entry, def, buffer, 256, m_name.c_str());
        EXPECT_EQ(n, std::wcslen(buffer));
        return buffer;
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::wstring m_name;
};

TEST_F(PrivateProfileTest, ReadsWindowsStyleText)
{
    // A UTF-8 byte-order mark, a comment line holding an =, CRLF and LF line ends, padded names,
    // values and section names, and a quoted value.
    WriteFile("\xEF\xBB\xBF; comment=no\r\n"
              "[Main]\r\n"
              "  Folder =  /home/user/out  \r\n"
              "Quoted=\" padded \"\r\n"
              "Empty=\r\n"
              "Umlaut=\xC3\xA4\r\n"
              "[ Other ]\n"
              "Folder=other\n");
    struct Case {
        const wchar_t* section;
        const wchar_t* entry;
        const wchar_t* expected;
    };
    // Sections and entries match without case; blanks around names and values go, while quotes are
    // stripped and keep the blanks inside them.
    const Case cases[] = {
        {L"main", L"FOLDER", L"/home/user/out"},
        {L"Main", L"Quoted", L" padded "},
        {L"Main", L"Empty", L""},
        {L"Main", L"Umlaut", L"\u00e4"},
        {L"Other", L"Folder", L"other"},
        {L"Main", L"Missing", L"<none>"},
        {L"Missing", L"Folder", L"<none>"},
        {L"Main", L"; comment", L"<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.section, c.entry), c.expected) << CString(c.section).ToUtf8() << "/" << CString(c.entry).ToUtf8();
    }
    // Trailing blanks of the default go.
    EXPECT_EQ(Get(L"Main", L"Missing", L"def  "), L"def");
}

TEST_F(PrivateProfileTest, BufferHoldsAtMostOneCharacterLessThanItsSize)
{
    WriteFile("[S]\nE=abcdef\n");
    struct Case {
        DWORD size;
        const wchar_t* expected;
    };
    // A buffer of n holds n - 1 characters and the terminator: size 4 gives abc and a count of 3;
    // size 1 only the terminator.
    const Case cases[] = {{1, L""}, {2, L"a"}, {4, L"abc"}, {6, L"abcde"}, {7, L"abcdef"}, {100, L"abcdef"}};
    for (const Case& c : cases) {
        wchar_t buffer[10];
        std::wmemset(buffer, L'#', 10);
        const DWORD n = GetPrivateProfileStringW(L"S", L"E", L"", buffer, c.size, m_name.c_str());
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.size;
        EXPECT_EQ(n, std::wcslen(c.expected)) << c.size;
        // The unit just past the given size must still be #.
        if (c.size < 10) {
            EXPECT_EQ(buffer[c.size], L'#') << "wrote past the buffer of " << c.size;
        }
    }
    wchar_t untouched = L'#';
    // A size of 0 writes nothing at all and returns 0.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"E", L"", &untouched, 0, m_name.c_str()), 0u);
    EXPECT_EQ(untouched, L'#');
}

TEST_F(PrivateProfileTest, IntegersAreDecimalText)
{
    WriteFile("[S]\nA=42\nB= -7\nC=12abc\nD=abc\nE=\nF=4294967295\n");
    struct Case {
        const wchar_t* entry;
        UINT expected;
    };
    // Leading blanks and a minus are read, -7 wrapping to UINT; digits stop at the first letter,
    // 12abc giving 12; no digits gives 0, but an empty value gives the default 99.
    const Case cases[] = {{L"A", 42}, {L"B", UINT(-7)}, {L"C", 12}, {L"D", 0}, {L"E", 99}, {L"F", 4294967295u}, {L"Missing", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(L"S", c.entry, 99, m_name.c_str()), c.expected) << CString(c.entry).ToUtf8();
}

TEST_F(PrivateProfileTest, WritesChangeOnlyWhatTheyName)
{
    WriteFile("; kept\n[A]\nx=1\ny=2\n\n[B]\nx=3\n");
    // Section and entry match without case; the file keeps its own spelling x.
    EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"X", L"10", m_name.c_str()));
    // A new entry goes at the end of its section, before the blank line that ends it.
    EXPECT_TRUE(WritePrivateProfileStringW(L"A", L"z", L"new", m_name.c_str()));
    // A new section goes at the end of the file.
    EXPECT_TRUE(WritePrivateProfileStringW(L"C", L"k", L"v", m_name.c_str()));
    EXPECT_EQ(ReadAll(m_path), QByteArray("; kept\n[A]\nx=10\ny=2\nz=new\n\n[B]\nx=3\n[C]\nk=v\n"));

    // A NULL value removes the entry, a NULL entry the whole section.
    EXPECT_TRUE(WritePrivateProfileStringW(L"A", L"y", nullptr, m_name.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"b", nullptr, nullptr, m_name.c_str()));
    EXPECT_EQ(ReadAll(m_path), QByteArray("; kept\n[A]\nx=10\nz=new\n\n[C]\nk=v\n"));
    EXPECT_EQ(Get(L"B", L"x"), L"<none>");
    // Removing what is not there changes nothing.
    EXPECT_TRUE(WritePrivateProfileStringW(L"A", L"missing", nullptr, m_name.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"Missing", nullptr, nullptr, m_name.c_str()));
    EXPECT_EQ(ReadAll(m_path), QByteArray("; kept\n[A]\nx=10\nz=new\n\n[C]\nk=v\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
}

TEST_F(PrivateProfileTest, NameWithoutFolderLivesInTheConfigurationFolder)
{
    const QString config = m_dir.filePath("xdg/config");
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config).constData(), 1);
    // A bare name is placed directly in $XDG_CONFIG_HOME.
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"E", L"v", L"My App"));
    EXPECT_EQ(ReadAll(config + "/My App"), QByteArray("[S]\nE=v\n"));
    wchar_t buffer[8];
    // One character read, v.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"E", L"", buffer, 8, L"My App"), 1u);
    EXPECT_EQ(std::wstring(buffer), L"v");
}

TEST_F(PrivateProfileTest, UnreadableFileIsNeverReplaced)
{
    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(m_path));
    // A directory in the file's place is refused and stays a directory.
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"E", L"v", m_name.c_str()));
    EXPECT_TRUE(QFileInfo(m_path).isDir());
    // Reading it gives the default.
    EXPECT_EQ(Get(L"S", L"E"), L"<none>");
    // A file in a folder that does not exist is not written.
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"E", L"v", m_dir.filePath("missing/x.ini").toStdWString().c_str()));

    // A FIFO would block a reader until someone writes to it.
    const QString fifo = m_dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    wchar_t buffer[8];
    // The FIFO is not read: the default d comes back, one character.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"E", L"d", buffer, 8, fifo.toStdWString().c_str()), 1u);
    EXPECT_EQ(std::wstring(buffer), L"d");
    // Writing is refused, and the FIFO is neither written to nor replaced by a regular file.
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"E", L"v", fifo.toStdWString().c_str()));
    EXPECT_EQ(QFileInfo(fifo).size(), 0);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// UTF-16 text with its byte-order mark, units as they are (lone surrogates too).
QByteArray Utf16(std::u16string_view text, bool bigEndian = false)
{
    // FF FE marks little-endian, FE FF big-endian.
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const char16_t unit : text) {
        // Each unit becomes two bytes, so lone surrogates pass as they are: 0x00E4 gives E4 00
        // little-endian.
        const char low = char(unit & 0xFF);
        const char high = char(unit >> 8);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

// Files the store did not write. A change keeps every byte it is not about;
// a file it cannot read or change exactly stays as it was and the call fails.
TEST_F(PrivateProfileTest, HostileFilesKeepEveryOtherByte)
{
    // 16 MiB; files larger than this are neither read nor written.
    constexpr qint64 kLimit = 16 * 1024 * 1024;
    const QByteArray plain("[A]\nx=1\n");
    struct Case {
        const char* what;
        QByteArray before;
        qint64 size;  // 0: the bytes alone; more: made that long, sparse
        mode_t mode;
        const wchar_t* section;
        const wchar_t* entry;
        const wchar_t* value;
        BOOL result;
        std::optional<QByteArray> after;  // none: the file is left alone
        const wchar_t* read;              // entry of the section read afterwards
        const wchar_t* expected;
    };
    // A write replaces only the value, keeping the file's line ends, byte-order mark, spelling and
    // spacing of the name, and its neighbours' bytes; a last line lacking its end gets one in the
    // file's style; a lone CR is dropped when read, so a\rb reads as ab; odd-length UTF-16,
    // big-endian UTF-16, read-only files, names or values with line breaks and files over the
    // limit are refused and left as they were.
    const Case cases[] = {
        {"invalid UTF-8 in another value", "[A]\nbad=\xFF\xC3(\x80\nx=1\n", 0, 0644, L"A", L"x", L"2", TRUE,
         "[A]\nbad=\xFF\xC3(\x80\nx=2\n", L"x", L"2"},
        {"CRLF, value replaced", "[A]\r\nx=1\r\ny=2\r\n", 0, 0644, L"A", L"x", L"10", TRUE, "[A]\r\nx=10\r\ny=2\r\n",
         L"y", L"2"},
        {"CRLF, entry added to its section", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", 0, 0644, L"a", L"z", L"3", TRUE,
         "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n", L"z", L"3"},
        {"CRLF, section added", "[A]\r\nx=1\r\n", 0, 0644, L"C", L"k", L"v", TRUE, "[A]\r\nx=1\r\n[C]\r\nk=v\r\n", L"k",
         L"v"},
        {"lone CR inside another value", "[A]\nnote=a\rb\nx=1\n", 0, 0644, L"A", L"x", L"2", TRUE,
         "[A]\nnote=a\rb\nx=2\n", L"note", L"ab"},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[A]\nx=1\n", 0, 0644, L"A", L"x", L"\u00e4", TRUE,
         "\xEF\xBB\xBF[A]\nx=\xC3\xA4\n", L"x", L"\u00e4"},
        {"name keeps its spelling and spacing", "[A]\n  X  = 1 \n", 0, 0644, L"A", L"x", L"2", TRUE, "[A]\n  X  =2\n",
         L"x", L"2"},
        {"last line without line end", "[A]\r\nx=1", 0, 0644, L"A", L"y", L"2", TRUE, "[A]\r\nx=1\r\ny=2\r\n", L"x",
         L"1"},
        {"entry removed between hostile neighbours", "[A]\r\nbad=\xFF\r\nx=1\r\nnote=a\rb\r\n", 0, 0644, L"A", L"x",
         nullptr, TRUE, "[A]\r\nbad=\xFF\r\nnote=a\rb\r\n", L"x", L"<none>"},
        {"section removed", "\xEF\xBB\xBF[A]\r\nx=1\r\n[B]\r\ny=\xFF\r\n", 0, 0644, L"A", nullptr, nullptr, TRUE,
         "\xEF\xBB\xBF[B]\r\ny=\xFF\r\n", L"x", L"<none>"},
        {"UTF-16LE, value replaced", Utf16(u"[A]\r\nnote=\xD800 \U0001F600\r\nx=1\r\n"), 0, 0644, L"A", L"x",
         L"\u00e4\U0001F600", TRUE, Utf16(u"[A]\r\nnote=\xD800 \U0001F600\r\nx=\u00e4\U0001F600\r\n"), L"x",
         L"\u00e4\U0001F600"},
        {"UTF-16LE, section added", Utf16(u"[A]\nx=1\n"), 0, 0644, L"B", L"k", L"v", TRUE,
         Utf16(u"[A]\nx=1\n[B]\nk=v\n"), L"k", L"v"},
        {"UTF-16LE, entry removed", Utf16(u"[A]\r\nx=1\r\ny=2\r\n"), 0, 0644, L"A", L"x", nullptr, TRUE,
         Utf16(u"[A]\r\ny=2\r\n"), L"y", L"2"},
        {"UTF-16LE of odd length", Utf16(u"[A]\nx=1\n") + 'x', 0, 0644, L"A", L"x", L"2", FALSE, std::nullopt, L"x",
         L"1"},
        {"UTF-16 big-endian", Utf16(u"[A]\nx=1\n", true), 0, 0644, L"A", L"x", L"2", FALSE, std::nullopt, L"x",
         L"<none>"},
        {"read-only, value set", plain, 0, 0444, L"A", L"x", L"2", FALSE, std::nullopt, L"x", L"1"},
        {"read-only, entry removed", plain, 0, 0444, L"A", L"x", nullptr, FALSE, std::nullopt, L"x", L"1"},
        {"read-only, section removed", plain, 0, 0444, L"A", nullptr, nullptr, FALSE, std::nullopt, L"x", L"1"},
        {"mode kept", plain, 0, 01640, L"A", L"x", L"2", TRUE, "[A]\nx=2\n", L"x", L"2"},
        {"line break in the value", plain, 0, 0644, L"A", L"x", L"2\n[B]\ny=3", FALSE, std::nullopt, L"x", L"1"},
        {"line break in the name", plain, 0, 0644, L"A", L"y\r\n[B]\r\nz", L"3", FALSE, std::nullopt, L"x", L"1"},
        {"at the size limit", plain, kLimit, 0644, L"A", L"missing", nullptr, TRUE, std::nullopt, L"x", L"1"},
        {"one byte over the limit", plain, kLimit + 1, 0644, L"A", L"x", L"2", FALSE, std::nullopt, L"x", L"<none>"},
        {"1 GB", plain, qint64(1) << 30, 0644, L"A", L"x", nullptr, FALSE, std::nullopt, L"x", L"<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so each case starts with a new file whatever mode the last case left.
        QFile::remove(m_path);
        WriteFile(c.before);
        if (c.size) {
            // Extends the file with zero bytes up to the size, sparse, past its text.
            ASSERT_EQ(::truncate(QFile::encodeName(m_path).constData(), c.size), 0);
        }
        // Set after writing, so the read-only cases still get their text.
        ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), c.mode), 0);
        const FileState before = StateOf(m_path);

        EXPECT_EQ(WritePrivateProfileStringW(c.section, c.entry, c.value, m_name.c_str()), c.result);
        if (c.after) {
            // Compared as hex, so a failure shows which bytes differ.
            EXPECT_EQ(ReadAll(m_path).toHex(' '), c.after->toHex(' '));
            // The mode survives the rewrite, the sticky bit included.
            EXPECT_EQ(ModeOf(m_path), c.mode);
        } else {
            // Inode, size, mode, time and head all unchanged: the file was not even replaced by an
            // identical copy.
            EXPECT_EQ(StateOf(m_path), before);
        }
        EXPECT_EQ(Get(c.section, c.read), c.expected);
        // No temporary file or other entry is left beside the settings file.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"settings.ini"});
    }
}

}  // namespace
