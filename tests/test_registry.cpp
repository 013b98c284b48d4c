// The registry hive on SQLite and private profile files.
#include "platform/core/cstring.h"
#include "platform/registry/privateprofile.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Closes a key handle on scope exit.
struct Key {
    HKEY h = nullptr;
    ~Key()
    {
        if (h)
            RegCloseKey(h);
    }
    HKEY* operator&() { return &h; }
    operator HKEY() const { return h; }
};

LSTATUS Open(const wchar_t* path, REGSAM sam, Key& key)
{
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, sam, &key);
}

LSTATUS Create(HKEY parent, const wchar_t* path, Key& key, DWORD* disposition = nullptr)
{
    return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key,
                           disposition);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Descriptors of this process on files whose path starts with prefix.
int DescriptorsOn(const QString& prefix)
{
    int n = 0;
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget().startsWith(prefix) ? 1 : 0;
    return n;
}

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
    ASSERT_EQ(Open(L"Software", KEY_READ | KEY_WRITE, soft), ERROR_SUCCESS);
    EXPECT_TRUE(QFile::exists(m_db));

    Key app, again, byPath;
    DWORD disposition = 0;
    ASSERT_EQ(Create(soft, L"Vendor\\App", app, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\vendor\\aPP", again, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(Open(L"software\\VENDOR\\app", KEY_READ, byPath), ERROR_SUCCESS);

    // Non-ASCII names fold too.
    Key umlaut, umlautUpper;
    ASSERT_EQ(Create(app, L"Größe", umlaut), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(app, L"GRÖSSE", 0, KEY_READ, &umlautUpper), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(app, L"GRÖßE", 0, KEY_READ, &umlautUpper), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytes)
{
    const DWORD dword = 0x78563412;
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
    ASSERT_EQ(RegSetValueExW(section, L"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);

    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        // The name matches without regard to case.
        std::wstring upper(c.name);
        for (wchar_t& ch : upper)
            ch = wchar_t(std::towupper(wint_t(ch)));
        DWORD type = 0;
        DWORD size = 12345;
        ASSERT_EQ(RegQueryValueExW(section, upper.c_str(), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.data.size());

        std::vector<BYTE> buffer(c.data.size() + 4, 0xEE);
        size = DWORD(buffer.size());
        ASSERT_EQ(RegQueryValueExW(section, c.name, nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.data.size());
        EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + size), c.data);
        EXPECT_EQ(buffer[size], 0xEE) << "wrote past the value";

        if (!c.data.empty()) {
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
    EXPECT_EQ(size, 2u);
}

TEST_F(RegistryTest, DeletionFollowsTheRegistrysRules)
{
    Key app, child, leaf;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor\\App", app), ERROR_SUCCESS);
    ASSERT_EQ(Create(app, L"Parent\\Child", child), ERROR_SUCCESS);
    ASSERT_EQ(Create(app, L"Leaf", leaf), ERROR_SUCCESS);
    const BYTE one[] = {1};
    ASSERT_EQ(RegSetValueExW(leaf, L"Value", 0, REG_BINARY, one, 1), ERROR_SUCCESS);

    // A key with subkeys stays.
    EXPECT_EQ(RegDeleteKeyW(app, L"Parent"), ERROR_ACCESS_DENIED);
    Key parent;
    EXPECT_EQ(RegOpenKeyExW(app, L"PARENT", 0, KEY_READ, &parent), ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyW(app, L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(leaf, L"Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(leaf, L"VALUE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(leaf, L"Value"), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegSetValueExW(leaf, L"Value", 0, REG_BINARY, one, 1), ERROR_SUCCESS);

    // A deleted key takes its values with it; handles on it stop working.
    EXPECT_EQ(RegDeleteKeyW(app, L"leaf"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(leaf, L"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(leaf, L"Value", 0, REG_BINARY, one, 1), ERROR_KEY_DELETED);
    Key recreated;
    DWORD disposition = 0;
    ASSERT_EQ(Create(app, L"Leaf", recreated, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(RegQueryValueExW(recreated, L"Value", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(leaf, L"Value", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);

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
    EXPECT_EQ(RegSetValueExW(reading, L"Value", 0, REG_BINARY, one, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reading, L"Value"), ERROR_ACCESS_DENIED);
    Key sub;
    EXPECT_EQ(Create(reading, L"Sub", sub), ERROR_ACCESS_DENIED);
    EXPECT_EQ(sub.h, nullptr);

    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, &h), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenHandleCount(), 3);
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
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
        Key app;
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor", app), ERROR_SUCCESS);
        const BYTE one[] = {1};
        ASSERT_EQ(RegSetValueExW(app, L"Value", 0, REG_BINARY, one, 1), ERROR_SUCCESS);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QByteArray before = ReadAll(readOnly);

    ASSERT_TRUE(QFile(m_dir.filePath("plain")).open(QIODevice::WriteOnly));
    const QString underFile = m_dir.filePath("plain/hklm.sqlite");

    struct Case {
        const char* what;
        QString path;
        LSTATUS read;  // opening for reading alone
    };
    const Case cases[] = {
        {"hive file without write bits", readOnly, ERROR_SUCCESS},
        {"hive folder below a plain file", underFile, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("WINREG_HKLM_DB", QFile::encodeName(c.path).constData(), 1);
        Key soft, created, vendor;
        EXPECT_EQ(Open(L"Software", KEY_READ | KEY_WRITE, soft), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Open(L"Software", KEY_WRITE, soft), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor", created), ERROR_ACCESS_DENIED);
        EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Other", created), ERROR_ACCESS_DENIED);
        EXPECT_EQ(soft.h, nullptr);
        EXPECT_EQ(created.h, nullptr);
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
    EXPECT_FALSE(QFileInfo(m_dir.filePath("plain")).isDir());

    // A handle opened for writing loses the right with the file.
    ::setenv("WINREG_HKLM_DB", QFile::encodeName(m_db).constData(), 1);
    Key writable;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Software\\Vendor", writable), ERROR_SUCCESS);
    ASSERT_EQ(::chmod(QFile::encodeName(m_db).constData(), 0444), 0);
    const BYTE two[] = {2};
    EXPECT_EQ(RegSetValueExW(writable, L"Value", 0, REG_BINARY, two, 1), ERROR_ACCESS_DENIED);
}

class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("settings.ini");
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
    const Case cases[] = {{1, L""}, {2, L"a"}, {4, L"abc"}, {6, L"abcde"}, {7, L"abcdef"}, {100, L"abcdef"}};
    for (const Case& c : cases) {
        wchar_t buffer[10];
        std::wmemset(buffer, L'#', 10);
        const DWORD n = GetPrivateProfileStringW(L"S", L"E", L"", buffer, c.size, m_name.c_str());
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.size;
        EXPECT_EQ(n, std::wcslen(c.expected)) << c.size;
        if (c.size < 10) {
            EXPECT_EQ(buffer[c.size], L'#') << "wrote past the buffer of " << c.size;
        }
    }
    wchar_t untouched = L'#';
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
    const Case cases[] = {{L"A", 42}, {L"B", UINT(-7)}, {L"C", 12}, {L"D", 0}, {L"E", 99}, {L"F", 4294967295u},
                          {L"Missing", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(L"S", c.entry, 99, m_name.c_str()), c.expected) << CString(c.entry).ToUtf8();
}

TEST_F(PrivateProfileTest, WritesChangeOnlyWhatTheyName)
{
    WriteFile("; kept\n[A]\nx=1\ny=2\n\n[B]\nx=3\n");
    EXPECT_TRUE(WritePrivateProfileStringW(L"a", L"X", L"10", m_name.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringW(L"A", L"z", L"new", m_name.c_str()));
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
    EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"E", L"v", L"My App"));
    EXPECT_EQ(ReadAll(config + "/My App"), QByteArray("[S]\nE=v\n"));
    wchar_t buffer[8];
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"E", L"", buffer, 8, L"My App"), 1u);
    EXPECT_EQ(std::wstring(buffer), L"v");
}

TEST_F(PrivateProfileTest, UnreadableFileIsNeverReplaced)
{
    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(m_path));
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"E", L"v", m_name.c_str()));
    EXPECT_TRUE(QFileInfo(m_path).isDir());
    EXPECT_EQ(Get(L"S", L"E"), L"<none>");
    EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"E", L"v", m_dir.filePath("missing/x.ini").toStdWString().c_str()));
}

}  // namespace
