// The application's profile store: HKEY_LOCAL_MACHINE\Software\<key>\<profile>,
// or a private profile file while the application has no registry key.
//
// Some tests start this same program again with a filter on their own name and
// PROFILE_STORE_ROLE set; the test then plays that role against the parent's
// hive and returns.
#include "app/RegistryProfile.h"
#include "app/TorvaneApp.h"
#include "platform/registry/registry.h"

#include "support/damaged_hive.h"
#include "support/files.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Registry passes this one name in all three constructor places. kAppKey is the key path below
// HKEY_LOCAL_MACHINE that the store is expected to create from it.
const wchar_t* const kName = L"Zelmar Photo Repair";
const wchar_t* const kAppKey = L"Software\\Zelmar Photo Repair\\Zelmar Photo Repair";

// Gives an empty string when the variable is unset.
QString Env(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

// Empty in the run gtest starts; StartChild sets it for each child run.
QString Role()
{
    return Env("PROFILE_STORE_ROLE");
}

// Overwrites any earlier value, so UseHive can point the store at another hive more than once in
// one test.
void SetEnv(const char* name, const QString& value)
{
    ::setenv(name, QFile::encodeName(value).constData(), 1);
}

// Closes the key it opened, so the check leaves no handle for TearDown to count.
bool KeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A null block gives an empty vector, so a failed read compares equal to {}.
std::vector<BYTE> Block(const BYTE* data, UINT size)
{
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

// The outcome of GetProfileBinary, the block freed.
struct BinaryRead {
    // The call's return value. block tells whether the pointer was non-null afterwards, and size
    // is the size the call left.
    BOOL ok;
    bool block;
    UINT size;
    std::vector<BYTE> bytes;
};

BinaryRead ReadBinary(CRegistryProfile& store, const wchar_t* section, const wchar_t* entry)
{
    // The pointer 1 and size 12345 are placeholders the call must overwrite. The failure cases
    // expect a null block and size 0, which holds only if the store clears both. delete[] then
    // frees whatever the call allocated and does nothing for null.
    BYTE* data = reinterpret_cast<BYTE*>(1);
    UINT size = 12345;
    BinaryRead r{store.GetProfileBinary(section, entry, &data, &size), data != nullptr, size, {}};
    r.bytes = Block(data, size);
    delete[] data;
    return r;
}

class ProfileStoreTest : public ::testing::Test {
protected:
    // SetProfileNames runs in every process. A child takes its parent's folder and hive from the
    // environment and returns, so both work on the same files. The parent makes a private folder,
    // puts a hive and the config folder for the profile file in it, and exports the folder for its
    // children.
    void SetUp() override
    {
        // The names start-up gives the application.
        theApp.SetProfileNames(CString(kName));
        if (!Role().isEmpty()) {
            // A child works on its parent's hive and files.
            m_root = Env("PROFILE_STORE_DIR");
            m_db = Env("WINREG_HKLM_DB");
            return;
        }
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        UseHive("hive");
        SetEnv("XDG_CONFIG_HOME", m_root + "/config");
        SetEnv("PROFILE_STORE_DIR", m_root);
    }
    // Every test must end with no registry handle open and no descriptor left on the hive file.
    void TearDown() override
    {
        EXPECT_EQ(RegOpenHandleCount(), 0);
        EXPECT_EQ(DescriptorsOn(m_db), 0);
    }

    // Points the store at a fresh hive in a folder of that name.
    void UseHive(const QString& folder)
    {
        // A new folder name gives a hive path no earlier step used, so the store starts from an
        // empty hive.
        m_db = m_root + "/" + folder + "/hklm.sqlite";
        SetEnv("WINREG_HKLM_DB", m_db);
    }

    static CRegistryProfile Registry() { return CRegistryProfile(kName, kName, kName); }
    // The application object, through the framework's view of it.
    static CWinApp* App() { return AfxGetApp(); }
    // Passing null in the middle place makes the store use the profile file under the config
    // folder instead of the registry. ProfileFile gives that file's path.
    static CRegistryProfile File() { return CRegistryProfile(kName, nullptr, kName); }
    QString ProfileFile() const { return m_root + "/config/Zelmar Photo Repair"; }

    // Runs this test again in a child process in the given role.
    std::unique_ptr<QProcess> StartChild(const QString& role, int index = 0) const
    {
        // The child takes this process's environment, including the hive and folder variables
        // SetUp exported. It adds its role and index and is filtered to run only the current test.
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PROFILE_STORE_ROLE", role);
        env.insert("PROFILE_STORE_INDEX", QString::number(index));
        child->setProcessEnvironment(env);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        // Merged output lets Finished print everything the child wrote when it fails.
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start();
        return child;
    }
    static bool Finished(QProcess& child)
    {
        // Waits up to 240000 ms, four minutes. A failed expectation makes the child's gtest run
        // exit non-zero, so any failure in the child fails the parent too.
        const bool done = child.waitForFinished(240000);
        const bool ok = done && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        if (!ok)
            ADD_FAILURE() << "child failed:\n"
                          << child.readAll().toStdString();
        return ok;
    }

    QTemporaryDir m_dir;
    QString m_root;
    QString m_db;
};

TEST_F(ProfileStoreTest, FirstWriteCreatesTheKeysAndStoresTypedValues)
{
    CRegistryProfile store = Registry();
    // The text mixes non-ASCII letters with a character outside the basic plane, so the stored
    // UTF-16 must carry each of them intact.
    const CString text(L"/home/j\u00fcrgen/out \U0001F600");
    ASSERT_TRUE(store.WriteProfileString(L"Settings", L"Folder", text.GetString()));
    ASSERT_TRUE(KeyExists(std::wstring(kAppKey) + L"\\Settings"));

    // REG_SZ: UTF-16 with its terminator, (characters + 1) x 2 bytes.
    HKEY section = store.GetSectionKey(L"Settings");
    ASSERT_NE(section, nullptr);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(section, L"Folder", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, DWORD(text.GetLength() + 1) * 2);
    // Filled with '#' so that any unit the query does not write shows up in the comparison.
    std::u16string stored(size / 2, u'#');
    EXPECT_EQ(RegQueryValueExW(section, L"Folder", nullptr, nullptr, reinterpret_cast<BYTE*>(stored.data()), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(stored, text.q().toStdU16String() + u'\0');

    const BYTE bytes[] = {0x00, 0xFF, 0x3C, 0x80};
    ASSERT_TRUE(store.WriteProfileBinary(L"Settings", L"Block", bytes, 4));
    EXPECT_EQ(RegQueryValueExW(section, L"Block", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(size, 4u);
    RegCloseKey(section);

    // Section and entry are looked up regardless of case: SETTINGS and folder find Settings and
    // Folder.
    EXPECT_EQ(store.GetProfileString(L"SETTINGS", L"folder", L"x"), text);
    const BinaryRead read = ReadBinary(store, L"Settings", L"Block");
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, Block(bytes, 4));

    // The registry has no length limit of its own.
    const CString longText(L'x', 5000);
    ASSERT_TRUE(store.WriteProfileString(L"Settings", L"Long", longText.GetString()));
    EXPECT_EQ(store.GetProfileString(L"Settings", L"Long", nullptr), longText);
}

// Each case runs on a fresh hive and must leave the section key behind. This includes the reads,
// the failed delete and the integer calls made through the application object.
TEST_F(ProfileStoreTest, EveryCallButSectionDeletionCreatesMissingKeys)
{
    const BYTE one[] = {1};
    struct Case {
        const char* what;
        std::function<void(CRegistryProfile&)> call;
    };
    const Case cases[] = {
        {"read text", [](CRegistryProfile& s) { EXPECT_EQ(s.GetProfileString(L"Sec", L"E", L"dflt"), CString(L"dflt")); }},
        {"read text, NULL default", [](CRegistryProfile& s) { EXPECT_EQ(s.GetProfileString(L"Sec", L"E", nullptr), CString()); }},
        {"read block", [](CRegistryProfile& s) {
             const BinaryRead r = ReadBinary(s, L"Sec", L"E");
             EXPECT_FALSE(r.ok);
             EXPECT_FALSE(r.block);
             EXPECT_EQ(r.size, 0u);
         }},
        {"delete missing entry", [](CRegistryProfile& s) { EXPECT_FALSE(s.WriteProfileString(L"Sec", L"E", nullptr)); }},
        {"write text", [](CRegistryProfile& s) { EXPECT_TRUE(s.WriteProfileString(L"Sec", L"E", L"v")); }},
        {"write block", [&](CRegistryProfile& s) { EXPECT_TRUE(s.WriteProfileBinary(L"Sec", L"E", one, 1)); }},
        {"read integer", [](CRegistryProfile&) { EXPECT_EQ(App()->GetProfileInt(L"Sec", L"E", 7), 7u); }},
        {"write integer", [](CRegistryProfile&) { EXPECT_TRUE(App()->WriteProfileInt(L"Sec", L"E", 7)); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // n counts the cases, so each case gets its own hive0, hive1 and so on.
        UseHive(QString("hive%1").arg(n++));
        CRegistryProfile store = Registry();
        c.call(store);
        EXPECT_TRUE(KeyExists(std::wstring(kAppKey) + L"\\Sec"));
    }

    // Deleting a section on a fresh hive creates the keys above it, not it.
    UseHive("sections");
    CRegistryProfile store = Registry();
    // The section does not exist, so the deletion fails, yet the application key above it is made.
    EXPECT_FALSE(store.WriteProfileString(L"Sec", nullptr, nullptr));
    EXPECT_TRUE(KeyExists(kAppKey));
    EXPECT_FALSE(KeyExists(std::wstring(kAppKey) + L"\\Sec"));
}

// The key above the application key exists, but the application key does not. Every read gives its
// default or an empty result, every write fails, and the application key is still absent at the
// end.
TEST_F(ProfileStoreTest, MissingProfileKeyBelowAnExistingRegistryKeyIsNotCreated)
{
    HKEY company = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Zelmar Photo Repair", 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &company, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(company);

    CRegistryProfile store = Registry();
    const BYTE one[] = {1};
    EXPECT_EQ(store.GetAppRegistryKey(), nullptr);
    EXPECT_EQ(store.GetSectionKey(L"Sec"), nullptr);
    EXPECT_EQ(store.GetProfileString(L"Sec", L"E", L"dflt"), CString(L"dflt"));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"E", nullptr), CString());
    const BinaryRead read = ReadBinary(store, L"Sec", L"E");
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.block);
    EXPECT_EQ(read.size, 0u);
    EXPECT_FALSE(store.WriteProfileString(L"Sec", L"E", L"v"));
    EXPECT_FALSE(store.WriteProfileString(L"Sec", L"E", nullptr));
    EXPECT_FALSE(store.WriteProfileString(L"Sec", nullptr, nullptr));
    EXPECT_FALSE(store.WriteProfileBinary(L"Sec", L"E", one, 1));
    EXPECT_EQ(App()->GetProfileInt(L"Sec", L"E", 7), 7u);
    EXPECT_FALSE(App()->WriteProfileInt(L"Sec", L"E", 1));
    EXPECT_FALSE(KeyExists(kAppKey));
}

TEST_F(ProfileStoreTest, DeletingSectionsAndEntries)
{
    CRegistryProfile store = Registry();
    ASSERT_TRUE(store.WriteProfileString(L"Plain", L"E", L"v"));
    // A section name with a backslash makes a key below the section.
    ASSERT_TRUE(store.WriteProfileString(L"Nested\\Inner", L"E", L"inner"));
    ASSERT_TRUE(store.WriteProfileString(L"Nested", L"E", L"outer"));

    struct Case {
        const wchar_t* section;
        BOOL result;
        bool remains;
    };
    // Plain is deleted. Nested holds the key Nested\Inner, so deleting it fails and it stays.
    // Missing fails and stays absent.
    const Case cases[] = {
        {L"Plain", TRUE, false},
        {L"Nested", FALSE, true},
        {L"Missing", FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.section).ToUtf8());
        EXPECT_EQ(store.WriteProfileString(c.section, nullptr, nullptr), c.result);
        EXPECT_EQ(KeyExists(std::wstring(kAppKey) + L"\\" + c.section), c.remains);
    }
    // A failed section deletion leaves both the section's own value and the key below it.
    EXPECT_EQ(store.GetProfileString(L"Nested", L"E", nullptr), CString(L"outer"));
    EXPECT_EQ(store.GetProfileString(L"Nested\\Inner", L"E", nullptr), CString(L"inner"));

    // Deleting an entry succeeds once. A missing entry, and the same entry a second time, both
    // give FALSE.
    EXPECT_FALSE(store.WriteProfileString(L"Nested", L"Missing", nullptr));
    EXPECT_TRUE(store.WriteProfileString(L"Nested", L"E", nullptr));
    EXPECT_FALSE(store.WriteProfileString(L"Nested", L"E", nullptr));
    EXPECT_EQ(store.GetProfileString(L"Nested", L"E", L"gone"), CString(L"gone"));
}

TEST_F(ProfileStoreTest, TextOfAnyTypeReadsUpToItsFirstNul)
{
    CRegistryProfile store = Registry();
    HKEY section = store.GetSectionKey(L"Sec");
    ASSERT_NE(section, nullptr);
    // sizeof counts all six units, 12 bytes, including the final terminator. The read stops at the
    // embedded terminator and gives ab.
    const char16_t embedded[] = u"ab\0cd";
    // As UTF-16, the bytes x, 0 form the one unit x. With three bytes the trailing y is half a
    // unit and is dropped; with two bytes there is no terminator at all. Both read as x.
    const BYTE odd[] = {'x', 0, 'y'};
    ASSERT_EQ(RegSetValueExW(section, L"Embedded", 0, REG_SZ, reinterpret_cast<const BYTE*>(embedded), sizeof(embedded)),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Odd", 0, REG_BINARY, odd, 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Unterminated", 0, REG_BINARY, odd, 2), ERROR_SUCCESS);
    RegCloseKey(section);
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Embedded", nullptr), CString(L"ab"));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Odd", nullptr), CString(L"x"));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Unterminated", nullptr), CString(L"x"));
}

TEST_F(ProfileStoreTest, EmptyBlocks)
{
    struct Case {
        const char* what;
        CRegistryProfile store;
        BOOL ok;
        bool block;
    };
    // The registry keeps an empty block and hands back a non-null block of size 0. The profile
    // file reports FALSE with no block.
    const Case cases[] = {
        {"registry", Registry(), TRUE, true},
        {"profile file", File(), FALSE, false},
    };
    const BYTE none[1] = {0};
    // Each iteration takes its case by value, so the store it writes through is a copy.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.store.WriteProfileBinary(L"Sec", L"Empty", none, 0));
        const BinaryRead read = ReadBinary(c.store, L"Sec", L"Empty");
        EXPECT_EQ(read.ok, c.ok);
        EXPECT_EQ(read.block, c.block);
        EXPECT_EQ(read.size, 0u);
    }
}

TEST_F(ProfileStoreTest, ProfileFileKeepsBlocksAsLetters)
{
    CRegistryProfile store = File();
    const BYTE bytes[] = {0x00, 0xFF, 0x3C};
    ASSERT_TRUE(store.WriteProfileBinary(L"Sec", L"Block", bytes, 3));
    // Each byte is two letters counted from A, the first for the low four bits and the second for
    // the high ones. 0x00 is AA, 0xFF is PP, and 0x3C, with low 12 and high 3, is MD.
    EXPECT_EQ(ReadAll(ProfileFile()), QByteArray("[Sec]\nBlock=AAPPMD\n"));
    BinaryRead read = ReadBinary(store, L"Sec", L"Block");
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, Block(bytes, 3));

    // Texts not written by the store: an odd last letter is dropped, other
    // letters count modulo 256.
    struct Case {
        const wchar_t* text;
        std::vector<BYTE> bytes;
    };
    // AAP gives AA = 0x00, with P dropped. P alone gives nothing. ZZ gives 25 + 25 x 16 = 425,
    // which is 169 modulo 256. aA gives a, 32 letters after A, as the low part and A as 0, so 32.
    const Case cases[] = {
        {L"AAP", {0x00}},
        {L"P", {}},
        {L"ZZ", {BYTE((25 * 16 + 25) % 256)}},
        {L"aA", {BYTE(32)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        ASSERT_TRUE(store.WriteProfileString(L"Sec", L"Text", c.text));
        read = ReadBinary(store, L"Sec", L"Text");
        EXPECT_TRUE(read.ok);
        EXPECT_EQ(read.size, c.bytes.size());
        EXPECT_EQ(read.bytes, c.bytes);
    }
}

TEST_F(ProfileStoreTest, ProfileFileTexts)
{
    CRegistryProfile store = File();
    const CString longText(L'y', 5000);
    ASSERT_TRUE(store.WriteProfileString(L"Sec", L"Long", longText.GetString()));
    // The write of 5000 letters succeeds, but a read gives back only the first 4095.
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Long", nullptr), longText.Left(4095));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Missing", nullptr), CString());
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Missing", L"dflt"), CString(L"dflt"));

    ASSERT_TRUE(store.WriteProfileString(L"Sec", L"Umlaut", L"\u00e4\u00f6"));
    ASSERT_TRUE(store.WriteProfileString(L"Other", L"E", L"v"));
    // The profile file also matches sections and entries regardless of case.
    EXPECT_EQ(store.GetProfileString(L"sec", L"UMLAUT", nullptr), CString(L"\u00e4\u00f6"));
    EXPECT_TRUE(store.WriteProfileString(L"Sec", L"Umlaut", nullptr));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Umlaut", L"gone"), CString(L"gone"));
    // Deleting the section removes its remaining entries, such as Long, and leaves the other
    // section alone.
    EXPECT_TRUE(store.WriteProfileString(L"Sec", nullptr, nullptr));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Long", L"gone"), CString(L"gone"));
    EXPECT_EQ(store.GetProfileString(L"Other", L"E", nullptr), CString(L"v"));
    // The profile file never touches the registry.
    EXPECT_FALSE(QFile::exists(m_db));
}

TEST_F(ProfileStoreTest, ApplicationIntegersInTheRegistry)
{
    CWinApp* app = App();
    // -5 is read back as UINT(-5), 0xFFFFFFFB, from a REG_DWORD of four bytes.
    ASSERT_TRUE(app->WriteProfileInt(L"Sec", L"Negative", -5));
    EXPECT_EQ(app->GetProfileInt(L"Sec", L"Negative", 7), UINT(-5));

    CRegistryProfile store = Registry();
    HKEY section = store.GetSectionKey(L"Sec");
    ASSERT_NE(section, nullptr);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(section, L"Negative", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);
    // The bits are read whatever the value's type; a longer value gives the
    // default, a shorter one fills the low bytes.
    const char16_t abc[] = u"abc";
    const char16_t empty[] = u"";
    const BYTE four[] = {1, 2, 3, 4};
    const BYTE two[] = {1, 2};
    ASSERT_EQ(RegSetValueExW(section, L"Text3", 0, REG_SZ, reinterpret_cast<const BYTE*>(abc), sizeof(abc)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Text0", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty), sizeof(empty)), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Four", 0, REG_BINARY, four, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(section, L"Two", 0, REG_BINARY, two, 2), ERROR_SUCCESS);
    RegCloseKey(section);
    struct Case {
        const wchar_t* entry;
        UINT expected;
    };
    // Text3 is abc plus its terminator, 8 bytes, which is longer than four, so it gives the
    // default 7. Text0 is just a terminator, 2 zero bytes, so 0. The bytes 1, 2, 3, 4 are read
    // lowest first as 0x04030201. The two bytes 1, 2 fill only the low half, giving 0x0201.
    const Case cases[] = {
        {L"Text3", 7u},
        {L"Text0", 0u},
        {L"Four", 0x04030201u},
        {L"Two", 0x0201u},
        {L"Missing", 7u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app->GetProfileInt(L"Sec", c.entry, 7), c.expected) << CString(c.entry).ToUtf8();

    // The four others reach the same store.
    ASSERT_TRUE(app->WriteProfileString(L"Sec", L"Text", L"t"));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Text", nullptr), CString(L"t"));
    EXPECT_EQ(app->GetProfileString(L"Sec", L"Text"), CString(L"t"));
    ASSERT_TRUE(app->WriteProfileBinary(L"Sec", L"Block", four, 4));
    BYTE* data = nullptr;
    UINT bytes = 0;
    ASSERT_TRUE(app->GetProfileBinary(L"Sec", L"Block", &data, &bytes));
    EXPECT_EQ(Block(data, bytes), Block(four, 4));
    delete[] data;
    EXPECT_TRUE(app->WriteProfileString(L"Sec", L"Text", nullptr));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"Text", L"gone"), CString(L"gone"));
}

TEST_F(ProfileStoreTest, ApplicationWithoutRegistryKeyUsesTheProfileFile)
{
    // Clearing the registry key name turns the application over to the profile file for the calls
    // below.
    std::free(const_cast<wchar_t*>(theApp.m_pszRegistryKey));
    theApp.m_pszRegistryKey = nullptr;
    CWinApp* app = App();
    ASSERT_TRUE(app->WriteProfileInt(L"Sec", L"Negative", -5));
    ASSERT_TRUE(app->WriteProfileInt(L"Sec", L"Min", -2147483647 - 1));
    const BYTE bytes[] = {0x00, 0xFF, 0x3C};
    ASSERT_TRUE(app->WriteProfileBinary(L"Sec", L"Block", bytes, 3));
    ASSERT_TRUE(app->WriteProfileString(L"Sec", L"Text", L"t"));
    // Entries appear in the order written, and integers as signed decimals. INT_MIN is written as
    // -2147483648 and read back as 0x80000000.
    EXPECT_EQ(ReadAll(ProfileFile()), QByteArray("[Sec]\nNegative=-5\nMin=-2147483648\nBlock=AAPPMD\nText=t\n"));
    EXPECT_EQ(app->GetProfileInt(L"Sec", L"Negative", 7), UINT(-5));
    EXPECT_EQ(app->GetProfileInt(L"Sec", L"Min", 7), 0x80000000u);
    EXPECT_EQ(app->GetProfileInt(L"Sec", L"Missing", 7), 7u);
    EXPECT_EQ(app->GetProfileString(L"Sec", L"Text"), CString(L"t"));
    BYTE* data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app->GetProfileBinary(L"Sec", L"Block", &data, &size));
    EXPECT_EQ(Block(data, size), Block(bytes, 3));
    delete[] data;
    // Deleting the only section leaves the file empty.
    EXPECT_TRUE(app->WriteProfileString(L"Sec", nullptr, nullptr));
    EXPECT_EQ(ReadAll(ProfileFile()), QByteArray());
    EXPECT_FALSE(QFile::exists(m_db));
}

// The parent starts a writer child and reads its three values. It then writes a new folder and
// starts a reader child that must see it. Each child plays its role and returns at once.
TEST_F(ProfileStoreTest, ValueWrittenByOneProcessIsReadByLaterOnes)
{
    const BYTE bytes[] = {0x00, 0xFF, 0x3C};
    if (Role() == "writer") {
        CRegistryProfile store = Registry();
        EXPECT_TRUE(store.WriteProfileString(L"Settings", L"Folder", L"/first/run"));
        EXPECT_TRUE(store.WriteProfileBinary(L"Settings", L"Block", bytes, 3));
        EXPECT_TRUE(App()->WriteProfileInt(L"Settings", L"Count", 42));
        return;
    }
    if (Role() == "reader") {
        CRegistryProfile store = Registry();
        EXPECT_EQ(store.GetProfileString(L"Settings", L"Folder", nullptr), CString(L"/second/run"));
        return;
    }
    std::unique_ptr<QProcess> writer = StartChild("writer");
    ASSERT_TRUE(Finished(*writer));
    CRegistryProfile store = Registry();
    EXPECT_EQ(store.GetProfileString(L"Settings", L"Folder", nullptr), CString(L"/first/run"));
    const BinaryRead read = ReadBinary(store, L"Settings", L"Block");
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.bytes, Block(bytes, 3));
    EXPECT_EQ(App()->GetProfileInt(L"Settings", L"Count", 0), 42u);

    ASSERT_TRUE(store.WriteProfileString(L"Settings", L"Folder", L"/second/run"));
    std::unique_ptr<QProcess> reader = StartChild("reader");
    EXPECT_TRUE(Finished(*reader));
}

// Root passes every permission test, so these stand for a machine the process
// may not write: a hive file without write bits, and a hive whose folder
// cannot exist because a plain file holds its name.
TEST_F(ProfileStoreTest, StoreThatMayNotBeWrittenGivesDefaultsAndFalse)
{
    // The hive is filled through a store that goes out of scope before the chmod. Its bytes are
    // kept so the end can show that nothing wrote to it. The file named plain stands where the
    // second hive's folder would have to be.
    UseHive("readonly");
    {
        CRegistryProfile store = Registry();
        ASSERT_TRUE(store.WriteProfileString(L"Sec", L"Text", L"stored"));
        const BYTE one[] = {1};
        ASSERT_TRUE(store.WriteProfileBinary(L"Sec", L"Block", one, 1));
        ASSERT_TRUE(App()->WriteProfileInt(L"Sec", L"Number", 1));
    }
    const QString readOnly = m_db;
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QByteArray before = ReadAll(readOnly);
    ASSERT_TRUE(QFile(m_root + "/plain").open(QIODevice::WriteOnly));

    const QString cases[] = {readOnly, m_root + "/plain/hklm.sqlite"};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        // m_db follows the case, so TearDown checks descriptors on the last path tried.
        m_db = path;
        SetEnv("WINREG_HKLM_DB", path);
        CRegistryProfile store = Registry();
        const BYTE two[] = {2};
        EXPECT_EQ(store.GetProfileString(L"Sec", L"Text", L"dflt"), CString(L"dflt"));
        EXPECT_EQ(store.GetProfileString(L"Sec", L"Text", nullptr), CString());
        const BinaryRead read = ReadBinary(store, L"Sec", L"Block");
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.block);
        EXPECT_EQ(read.size, 0u);
        EXPECT_FALSE(store.WriteProfileString(L"Sec", L"Text", L"new"));
        EXPECT_FALSE(store.WriteProfileString(L"Sec", L"Text", nullptr));
        EXPECT_FALSE(store.WriteProfileString(L"Sec", nullptr, nullptr));
        EXPECT_FALSE(store.WriteProfileBinary(L"Sec", L"Block", two, 1));
        EXPECT_EQ(App()->GetProfileInt(L"Sec", L"Number", 7), 7u);
        EXPECT_FALSE(App()->WriteProfileInt(L"Sec", L"Number", 2));
        // Handles and descriptors are checked after every case, not only at the end.
        EXPECT_EQ(RegOpenHandleCount(), 0);
        EXPECT_EQ(DescriptorsOn(path), 0);
    }
    EXPECT_EQ(ReadAll(readOnly), before);
    // The plain file must still be a file and must not have been replaced by a folder.
    EXPECT_FALSE(QFileInfo(m_root + "/plain").isDir());
}

// A hive whose index has lost the profile-name key: nothing reads the
// defaults from it, and no write makes a second tree beside the lost one.
TEST_F(ProfileStoreTest, DamagedHiveGivesDefaultsAndFalseAndStaysAsItIs)
{
    CRegistryProfile store = Registry();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(store.WriteProfileString(L"Sec", QString("e%1").arg(i).toStdWString().c_str(), L"stored"));
    const BYTE one[] = {1};
    ASSERT_TRUE(store.WriteProfileBinary(L"Sec", L"Block", one, 1));
    ASSERT_TRUE(App()->WriteProfileInt(L"Sec", L"Number", 1));
    // Both keys of that name: the registry key and the profile key below it.
    ASSERT_TRUE(DamageKeyIndex(m_db, "ZELMAR PHOTO REPAIR"));
    ASSERT_NE(IntegrityCheck(m_db).find("missing from index"), std::string::npos) << IntegrityCheck(m_db);
    // The hive's bytes are kept to show below that no call changes the file.
    const QByteArray before = ReadAll(m_db);

    const BYTE two[] = {2};
    EXPECT_EQ(store.GetProfileString(L"Sec", L"e7", L"dflt"), CString(L"dflt"));
    EXPECT_EQ(store.GetProfileString(L"Sec", L"e7", nullptr), CString());
    const BinaryRead read = ReadBinary(store, L"Sec", L"Block");
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.block);
    EXPECT_EQ(App()->GetProfileInt(L"Sec", L"Number", 7), 7u);
    EXPECT_FALSE(store.WriteProfileString(L"Sec", L"e7", L"new"));
    EXPECT_FALSE(store.WriteProfileString(L"Other", L"E", L"new"));
    EXPECT_FALSE(store.WriteProfileString(L"Sec", L"e7", nullptr));
    EXPECT_FALSE(store.WriteProfileString(L"Sec", nullptr, nullptr));
    EXPECT_FALSE(store.WriteProfileBinary(L"Sec", L"Block", two, 1));
    EXPECT_FALSE(App()->WriteProfileInt(L"Sec", L"Number", 2));
    // With the index damaged, the application key itself is not found.
    EXPECT_EQ(store.GetAppRegistryKey(), nullptr);
    EXPECT_EQ(ReadAll(m_db), before);
}

TEST_F(ProfileStoreTest, TwoProcessesWritingAtOnceLoseNothing)
{
    constexpr int kCount = 60;
    // Child 1 with n = 6 gives entry c1_6, value "value 1 6" and section Child1\S2. n % 4 spreads
    // each child's sixty blocks over four sections of its own.
    const auto entry = [](int child, int n) { return QString("c%1_%2").arg(child).arg(n).toStdWString(); };
    const auto value = [](int child, int n) { return QString("value %1 %2").arg(child).arg(n).toStdWString(); };
    const auto section = [](int child, int n) { return QString("Child%1\\S%2").arg(child).arg(n % 4).toStdWString(); };

    if (Role() == "hammer") {
        // The index, 0 or 1, keeps the two children's entries and sections apart.
        const int me = Env("PROFILE_STORE_INDEX").toInt();
        // Announces readiness with a file, then waits up to 60 s for the parent's go file.
        QFile(QString("%1/ready%2").arg(m_root).arg(me)).open(QIODevice::WriteOnly);
        EXPECT_TRUE(WaitUntil([&] { return QFile::exists(m_root + "/go"); }, 60000));
        CRegistryProfile store = Registry();
        for (int n = 0; n < kCount; ++n) {
            // Both write into one section and each into sections of its own,
            // all of whose keys are still to be made.
            EXPECT_TRUE(store.WriteProfileString(L"Shared", entry(me, n).c_str(), value(me, n).c_str()));
            // The block holds the child's index and n, so every block differs and one written to
            // the wrong entry would show.
            const BYTE bytes[] = {BYTE(me), BYTE(n)};
            EXPECT_TRUE(store.WriteProfileBinary(section(me, n).c_str(), entry(me, n).c_str(), bytes, 2));
        }
        return;
    }

    std::unique_ptr<QProcess> children[] = {StartChild("hammer", 0), StartChild("hammer", 1)};
    // Both are started before either writes, so that their writes overlap.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(m_root + "/ready0") && QFile::exists(m_root + "/ready1"); }, 60000));
    ASSERT_TRUE(QFile(m_root + "/go").open(QIODevice::WriteOnly));
    for (auto& child : children)
        EXPECT_TRUE(Finished(*child));

    // After both children finish, all 2 x 60 strings in Shared and all 120 blocks must be present
    // with their own values.
    CRegistryProfile store = Registry();
    for (int child = 0; child < 2; ++child) {
        for (int n = 0; n < kCount; ++n) {
            EXPECT_EQ(store.GetProfileString(L"Shared", entry(child, n).c_str(), nullptr), CString(value(child, n)));
            const BinaryRead read = ReadBinary(store, section(child, n).c_str(), entry(child, n).c_str());
            EXPECT_TRUE(read.ok);
            EXPECT_EQ(read.bytes, (std::vector<BYTE>{BYTE(child), BYTE(n)}));
        }
    }
}

}  // namespace
