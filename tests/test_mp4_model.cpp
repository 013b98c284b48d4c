/*
 * Pins the static MP4 data declared in Mp4Model.h: the box description map, the version text, and
 * the 176-row box definition table with its parent slots and three codes. It also checks how file
 * and track records are initialised and destroyed, and how a per-file repair job changes two
 * global flags. The table tests rebuild each expected row from local tables. kRowTypes gives the
 * row order, and RowLabels numbers repeated types. kRowsByParent and kSlotOrder give each label's
 * parents, and CodesFor derives its three codes from the label sets. Each table test walks
 * g_boxDefinitionTable by index beside these labels, so kRowTypes must match the table row for
 * row.
 */
#include "mp4/Mp4Model.h"
#include "platform/ui/controls.h"
#include "queue/TorvaneDlg.h"
#include "support/mp4_model_probe.h"
#include "support/stub_programs.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Compile-time pins on declarations the tests depend on: the description map's exact type, five
// parent slots per definition, 4- and 8-byte record fields, no copying of file records, and a
// virtual destructor on CMp4Object so that deleting through a base pointer runs the derived
// destructor.
static_assert(std::is_same_v<decltype(g_boxDescriptions), const std::map<std::string, std::string>>);
static_assert(!std::is_polymorphic_v<CMp4BoxDefinition>);
static_assert(std::extent_v<decltype(CMp4BoxDefinition::m_apszParents)> == 5);
static_assert(sizeof(CMp4FileRecord::m_nValueA) == 4 && sizeof(CMp4FileRecord::m_nValueC) == 8);
static_assert(!std::is_polymorphic_v<CMp4FileRecord> && !std::is_polymorphic_v<CMp4TrackRecord>);
static_assert(std::has_virtual_destructor_v<CMp4Object>);
static_assert(!std::is_copy_constructible_v<CMp4FileRecord> && !std::is_copy_assignable_v<CMp4FileRecord>);

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Listed in std::map's lexicographic key order, so one comparison against the map's iteration
// checks every key, every text and the count of eleven at once.
const Pairs kDescriptionsInKeyOrder = {
    {"co64", "chunk to offset 64"},
    {"ctts", "sample to composition time"},
    {"esds", "ES Descriptor"},
    {"minf", "media information"},
    {"stco", "chunk to offset"},
    {"stsc", "sample to chunk"},
    {"stsd", "sample description"},
    {"stss", "sync samples"},
    {"stsz", "sample to size"},
    {"stts", "sample to decode time"},
    {"udta", "user data"},
};

// A std::map iterates in ascending key order, so the resulting vector is sorted and can be
// compared directly with a hand-sorted list.
Pairs AsPairs(const std::map<std::string, std::string>& m)
{
    return Pairs(m.begin(), m.end());
}

}  // namespace

TEST(Mp4BoxDescriptionsTest, HoldsTheElevenPairsInKeyOrder)
{
    EXPECT_EQ(AsPairs(g_boxDescriptions), kDescriptionsInKeyOrder);
}

// Lookups must be exact. Near misses such as a shortened key or one with a trailing space must
// fail, and so must "moov", which is a real box type that has no description.
TEST(Mp4BoxDescriptionsTest, LooksUpKnownAndUnknownTypes)
{
    struct Case {
        const char* key;
        const char* description;
    };
    const Case cases[] = {
        {"co64", "chunk to offset 64"},
        {"stco", "chunk to offset"},
        {"ctts", "sample to composition time"},
        {"moov", nullptr},
        {"co6", nullptr},
        {"co64 ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        auto it = g_boxDescriptions.find(c.key);
        if (c.description) {
            // ASSERT rather than EXPECT, because dereferencing end() on the next line would be
            // undefined.
            ASSERT_NE(it, g_boxDescriptions.end()) << c.key;
            EXPECT_EQ(it->second, c.description) << c.key;
        } else {
            // The key is quoted so that a trailing space is visible in the failure message.
            EXPECT_EQ(it, g_boxDescriptions.end()) << '"' << c.key << '"';
        }
    }
}

TEST(Mp4BoxDescriptionsTest, EachTranslationUnitHasItsOwnEqualCopy)
{
    // The probe is compiled in another translation unit and hands back the map it sees there. The
    // test requires a different address but equal contents.
    const auto& other = Mp4ProbeBoxDescriptions();
    EXPECT_NE(&other, &g_boxDescriptions);
    EXPECT_EQ(AsPairs(other), kDescriptionsInKeyOrder);
    EXPECT_EQ(other, g_boxDescriptions);
}

TEST(Mp4VersionStringTest, IsTheFortyTwoCharacterText)
{
    // The exact text is pinned. The checks below then locate the three-space gap: "ffmpeg" starts
    // at 18, so the gap starts at 24 and "FFMPEG_VERSION" starts at 27, giving substr(24, 3).
    EXPECT_EQ(g_versionString, "version '?' using ffmpeg   FFMPEG_VERSION ");
    ASSERT_EQ(g_versionString.size(), 42u);
    EXPECT_EQ(g_versionString.back(), ' ');
    const auto ffmpeg = g_versionString.find("ffmpeg");
    const auto macro = g_versionString.find("FFMPEG_VERSION");
    ASSERT_NE(ffmpeg, std::string::npos);
    ASSERT_NE(macro, std::string::npos);
    const auto gapStart = ffmpeg + std::strlen("ffmpeg");
    EXPECT_EQ(g_versionString.substr(gapStart, macro - gapStart), "   ");
}

namespace {

// Box types in row order.
const std::vector<std::string> kRowTypes = {
    "<()>",
    "ftyp",
    "moov",
    "mdat",
    "pdin",
    "moof",
    "mfhd",
    "traf",
    "tfhd",
    "trun",
    "mfra",
    "tfra",
    "mfro",
    "free",
    "skip",
    "uuid",
    "mvhd",
    "iods",
    "drm ",
    "trak",
    "tkhd",
    "tref",
    "mdia",
    "tapt",
    "clef",
    "prof",
    "enof",
    "mdhd",
    "minf",
    "hdlr",
    "vmhd",
    "smhd",
    "hmhd",
    "nmhd",
    "gmhd",
    "dinf",
    "url ",
    "urn ",
    "dref",
    "stbl",
    "stts",
    "ctts",
    "cslg",
    "stsd",
    "stsz",
    "stz2",
    "stsc",
    "stco",
    "co64",
    "stss",
    "stsh",
    "stdp",
    "padb",
    "sdtp",
    "sbgp",
    "sbgp",
    "stps",
    "edts",
    "elst",
    "udta",
    "meta",
    "mvex",
    "mehd",
    "trex",
    "subs",
    "xml ",
    "bxml",
    "iloc",
    "pitm",
    "ipro",
    "infe",
    "iinf",
    "sinf",
    "frma",
    "imif",
    "schm",
    "schi",
    "skcr",
    "user",
    "key ",
    "iviv",
    "righ",
    "name",
    "priv",
    "iKMS",
    "iSFM",
    "iSLT",
    "IKEY",
    "hint",
    "dpnd",
    "ipir",
    "mpod",
    "sync",
    "chap",
    "ipmc",
    "tims",
    "tsro",
    "snro",
    "srpp",
    "hnti",
    "rtp ",
    "sdp ",
    "hinf",
    "name",
    "trpy",
    "nump",
    "tpyl",
    "totl",
    "npck",
    "maxr",
    "dmed",
    "dimm",
    "drep",
    "tmin",
    "tmax",
    "pmax",
    "dmax",
    "payt",
    "tpay",
    "drms",
    "drmi",
    "alac",
    "mp4a",
    "mp4s",
    "mp4v",
    "avc1",
    "avcp",
    "text",
    "jpeg",
    "tx3g",
    "rtp ",
    "srtp",
    "enca",
    "encv",
    "enct",
    "encs",
    "samr",
    "sawb",
    "sawp",
    "s263",
    "sevc",
    "sqcp",
    "ssmv",
    "tmcd",
    "alac",
    "avcC",
    "damr",
    "d263",
    "dawp",
    "devc",
    "dqcp",
    "dsmv",
    "bitr",
    "btrt",
    "m4ds",
    "ftab",
    "cprt",
    "titl",
    "auth",
    "perf",
    "gnre",
    "dscp",
    "albm",
    "yrrc",
    "rtng",
    "clsf",
    "kywd",
    "loci",
    "ID32",
    "ilst",
    "----",
    "mean",
    "name",
    "esds",
    "(..)",
    "data",
};

// Rows are named by their box type, and where a type repeats by "#" and the
// occurrence counted from 1 ("name#3" is the "name" row under "----").
std::vector<std::string> RowLabels()
{
    // Totals are counted in a first pass, so the first occurrence of a repeated type already gets
    // "#1". Example: "name" occurs three times and yields name#1, name#2 and name#3 in row order,
    // while "ftyp" occurs once and keeps its bare label.
    std::map<std::string, int> total, seen;
    for (const auto& t : kRowTypes)
        ++total[t];
    std::vector<std::string> labels;
    for (const auto& t : kRowTypes)
        labels.push_back(total[t] == 1 ? t : t + "#" + std::to_string(++seen[t]));
    return labels;
}

// One entry states that every listed row has all of the listed parents. A row that appears in
// several groups collects the parents of each group.
struct ParentGroup {
    std::vector<std::string> parents;
    std::vector<std::string> rows;
};

// Repeated types are referred to by their numbered labels. For example, "sbgp#2" has only "stbl"
// as a parent, while "sbgp#1" sits under both "stbl" and "traf".
const std::vector<ParentGroup> kRowsByParent = {
    {{"_ANY_LEVEL"}, {"<()>", "free", "skip", "uuid"}},
    {{"FILE_LEVEL"}, {"ftyp", "moov", "mdat", "pdin", "moof", "mfra", "meta"}},
    {{"moof"}, {"mfhd", "traf"}},
    {{"traf"}, {"tfhd", "trun", "sdtp", "sbgp#1", "subs"}},
    {{"mfra"}, {"tfra", "mfro"}},
    {{"moov"}, {"mvhd", "iods", "drm ", "trak", "udta", "meta", "mvex", "ipmc"}},
    {{"trak"}, {"tkhd", "tref", "mdia", "tapt", "edts", "udta", "meta"}},
    {{"tapt"}, {"clef", "prof", "enof"}},
    {{"mdia"}, {"mdhd", "minf", "hdlr"}},
    {{"meta"}, {"hdlr", "dinf", "xml ", "bxml", "iloc", "pitm", "ipro", "infe", "iinf", "ipmc", "ID32", "ilst"}},
    {{"minf"}, {"hdlr", "vmhd", "smhd", "hmhd", "nmhd", "gmhd", "dinf", "stbl"}},
    {{"dinf"}, {"url ", "urn ", "dref"}},
    {{"stbl"}, {"stts", "ctts", "cslg", "stsd", "stsz", "stz2", "stsc", "stco", "co64", "stss", "stsh", "stdp", "padb", "sdtp", "sbgp#1", "sbgp#2", "stps", "subs"}},
    {{"edts"}, {"elst"}},
    {{"udta"}, {"meta", "hnti", "hinf", "name#2", "cprt", "titl", "auth", "perf", "gnre", "dscp", "albm", "yrrc", "rtng", "clsf", "kywd", "loci"}},
    {{"mvex"}, {"mehd", "trex"}},
    {{"ipro", "drms", "drmi"}, {"sinf"}},
    {{"drmi"}, {"avcC"}},
    {{"sinf"}, {"frma", "imif", "schm", "schi", "skcr"}},
    {{"srpp"}, {"schm", "schi"}},
    {{"schi"}, {"user", "key ", "iviv", "righ", "name#1", "priv", "iKMS", "iSFM", "iSLT"}},
    {{"tref"}, {"IKEY", "hint", "dpnd", "ipir", "mpod", "sync", "chap"}},
    {{"rtp "}, {"tims", "tsro", "snro"}},
    {{"srtp"}, {"srpp"}},
    {{"hnti"}, {"rtp #1", "sdp "}},
    {{"hinf"}, {"trpy", "nump", "tpyl", "totl", "npck", "maxr", "dmed", "dimm", "drep", "tmin", "tmax", "pmax", "dmax", "payt", "tpay"}},
    {{"stsd"}, {"drms", "drmi", "alac#1", "mp4a", "mp4s", "mp4v", "avc1", "avcp", "text", "jpeg", "tx3g", "rtp #2", "srtp", "enca", "encv", "enct", "encs", "samr", "sawb", "sawp", "s263", "sevc", "sqcp", "ssmv", "tmcd"}},
    {{"alac"}, {"alac#2"}},
    {{"avc1"}, {"avcC", "btrt", "m4ds"}},
    {{"samr", "sawb"}, {"damr"}},
    {{"s263"}, {"d263"}},
    {{"sawp"}, {"dawp"}},
    {{"sevc"}, {"devc"}},
    {{"sqcp"}, {"dqcp"}},
    {{"ssmv"}, {"dsmv"}},
    {{"d263"}, {"bitr"}},
    {{"tx3g"}, {"ftab"}},
    {{"ilst"}, {"----", "(..)"}},
    {{"----"}, {"mean", "name#3"}},
    {{"SAMPLE_DESC"}, {"esds"}},
    {{"ITUNES_METADATA"}, {"data"}},
};

// The rows with more than one parent, parents in slot order.
const std::map<std::string, std::vector<std::string>> kSlotOrder = {
    {"hdlr", {"mdia", "meta", "minf"}},
    {"dinf", {"minf", "meta"}},
    {"sdtp", {"stbl", "traf"}},
    {"sbgp#1", {"stbl", "traf"}},
    {"udta", {"moov", "trak"}},
    {"meta", {"FILE_LEVEL", "moov", "trak", "udta"}},
    {"subs", {"stbl", "traf"}},
    {"sinf", {"ipro", "drms", "drmi"}},
    {"schm", {"sinf", "srpp"}},
    {"schi", {"sinf", "srpp"}},
    {"ipmc", {"moov", "meta"}},
    {"avcC", {"avc1", "drmi"}},
    {"damr", {"samr", "sawb"}},
};

using LabelSet = std::set<std::string>;

// Each set selects one value of one code. CodesFor tests the sets in a fixed order, and any label
// not found in a set keeps the default for that code.
const LabelSet kFirst0 = {"moov", "moof", "traf", "mfra", "trak", "tref", "mdia", "tapt", "minf", "dinf", "stbl",
                          "edts", "udta", "mvex", "ipro", "sinf", "hnti", "hinf", "ilst", "----", "(..)"};
const LabelSet kFirst2Own = {"stsd", "meta", "schi"};  // and the rows under "stsd"
const LabelSet kSecond30 = {"ftyp", "moov", "uuid", "mvhd"};
const LabelSet kSecond31 = {"mfhd", "tfhd", "trun", "mfro", "minf", "hdlr", "stbl", "stts", "stsd",
                            "stsc", "trex", "sinf", "frma", "tims", "srpp", "alac#2", "avcC", "damr",
                            "d263", "dawp", "devc", "dqcp", "dsmv", "bitr", "mean", "name#3", "esds"};
const LabelSet kSecond33 = {"data"};
const LabelSet kSecond34 = {"pdin", "mfra", "iods", "drm ", "mvex", "mehd", "ilst"};
const LabelSet kSecond36 = {"mdat", "moof", "free", "skip", "trak", "tkhd", "tref", "sbgp#1", "sbgp#2",
                            "maxr", "cprt", "titl", "auth", "perf", "gnre", "dscp", "albm", "yrrc",
                            "rtng", "clsf", "kywd", "loci", "ID32", "----"};
const LabelSet kThird50 = {
    "ftyp", "moov", "mdat", "moof", "traf", "mfra", "free", "skip", "trak", "tref", "mdia", "tapt",
    "minf", "dinf", "stbl", "edts", "udta", "mvex", "sinf", "frma", "schi", "user", "iviv", "righ",
    "name#1", "name#2", "priv", "iSLT", "IKEY", "hint", "dpnd", "ipir", "mpod", "sync", "chap", "tims",
    "tsro", "snro", "hnti", "rtp #1", "sdp ", "hinf", "trpy", "nump", "tpyl", "totl", "npck", "maxr",
    "dmed", "dimm", "drep", "tmin", "tmax", "pmax", "dmax", "payt", "tpay", "srtp", "alac#2", "avcC",
    "damr", "d263", "dawp", "devc", "dqcp", "dsmv", "bitr", "btrt", "m4ds", "ftab", "ilst", "----",
    "esds", "(..)"};
const LabelSet kThird52 = {"uuid"};
const LabelSet kThird53 = {"cprt", "titl", "auth", "perf", "gnre", "dscp", "albm", "rtng", "clsf", "kywd",
                           "loci", "ID32"};

// The three code values expected for one row, in the same order as m_nFirstCode, m_nSecondCode and
// m_nThirdCode.
struct ExpectedCodes {
    int first;
    int second;
    int third;
};

// "<()>" is special-cased before any set lookup. Otherwise the result starts from the defaults {3,
// 35, 51}, and each else-if chain lets the first matching set win. Example: "stsd" is in
// kFirst2Own and kSecond31 but in no third set, so it gives {2, 31, 51}.
ExpectedCodes CodesFor(const std::string& label, const LabelSet& underStsd)
{
    if (label == "<()>")
        return {4, 38, 59};
    ExpectedCodes c{3, 35, 51};
    if (kFirst0.count(label))
        c.first = 0;
    else if (kFirst2Own.count(label) || underStsd.count(label))
        c.first = 2;
    if (kSecond30.count(label))
        c.second = 30;
    else if (kSecond31.count(label))
        c.second = 31;
    else if (kSecond33.count(label))
        c.second = 33;
    else if (kSecond34.count(label))
        c.second = 34;
    else if (kSecond36.count(label))
        c.second = 36;
    if (kThird50.count(label))
        c.third = 50;
    else if (kThird52.count(label))
        c.third = 52;
    else if (kThird53.count(label))
        c.third = 53;
    return c;
}

}  // namespace

TEST(Mp4BoxDefinitionTableTest, ListsTheBoxTypesInRowOrder)
{
    ASSERT_EQ(kRowTypes.size(), 176u);
    // std::size on the array checks that the table has exactly as many rows as kRowTypes lists.
    ASSERT_EQ(std::size(g_boxDefinitionTable), kRowTypes.size());
    for (size_t i = 0; i < kRowTypes.size(); ++i) {
        // Checked before the comparison, because comparing a null char pointer with a std::string
        // would be undefined.
        ASSERT_NE(g_boxDefinitionTable[i].m_pszBoxType, nullptr) << "row " << i;
        EXPECT_EQ(g_boxDefinitionTable[i].m_pszBoxType, kRowTypes[i]) << "row " << i;
    }

    std::map<std::string, int> repeats;
    for (const auto& row : g_boxDefinitionTable)
        ++repeats[row.m_pszBoxType];
    // Removes the types that occur once, leaving only the repeated ones with their counts.
    std::erase_if(repeats, [](const auto& entry) { return entry.second == 1; });
    const std::map<std::string, int> expected = {{"name", 3}, {"sbgp", 2}, {"rtp ", 2}, {"alac", 2}};
    EXPECT_EQ(repeats, expected);
}

TEST(Mp4BoxDefinitionTableTest, EachRowNamesItsParentsInSlotOrder)
{
    const auto labels = RowLabels();
    const LabelSet known(labels.begin(), labels.end());

    std::map<std::string, std::set<std::string>> parentsOf;
    for (const auto& group : kRowsByParent)
        for (const auto& row : group.rows) {
            // Rejects a misspelt label in kRowsByParent before it can create a parent entry that
            // matches no row.
            ASSERT_TRUE(known.count(row)) << row;
            for (const auto& parent : group.parents)
                parentsOf[row].insert(parent);
        }
    // Every label is known, so equal sizes mean every row appears in at least one group.
    ASSERT_EQ(parentsOf.size(), labels.size());

    for (size_t i = 0; i < labels.size(); ++i) {
        const auto& label = labels[i];
        const auto& parents = parentsOf[label];
        std::vector<std::string> expectedSlots;
        // The parent set is sorted by name rather than by slot, so rows with several parents take
        // their slot order from kSlotOrder. That list must hold exactly the same parents as the
        // groups.
        if (auto it = kSlotOrder.find(label); it != kSlotOrder.end()) {
            expectedSlots = it->second;
            ASSERT_EQ(std::set<std::string>(expectedSlots.begin(), expectedSlots.end()), parents) << label;
        } else {
            ASSERT_EQ(parents.size(), 1u) << label;
            expectedSlots.assign(parents.begin(), parents.end());
        }

        const auto& row = g_boxDefinitionTable[i];
        // The five slots match the array extent pinned at compile time. Slots past the last parent
        // must be null.
        for (size_t slot = 0; slot < 5; ++slot) {
            if (slot < expectedSlots.size()) {
                ASSERT_NE(row.m_apszParents[slot], nullptr) << label << " slot " << slot;
                EXPECT_EQ(row.m_apszParents[slot], expectedSlots[slot]) << label << " slot " << slot;
            } else {
                EXPECT_EQ(row.m_apszParents[slot], nullptr) << label << " slot " << slot;
            }
        }
    }
}

TEST(Mp4BoxDefinitionTableTest, CarriesTheThreeCodesOfEachRow)
{
    const auto labels = RowLabels();
    const LabelSet known(labels.begin(), labels.end());
    // Guards each label set against misspelt labels, which would otherwise silently fall back to
    // the default codes.
    for (const LabelSet* set : {&kFirst0, &kFirst2Own, &kSecond30, &kSecond31, &kSecond33, &kSecond34,
                                &kSecond36, &kThird50, &kThird52, &kThird53})
        for (const auto& label : *set)
            ASSERT_TRUE(known.count(label)) << label;

    // Only groups whose parent list is exactly {"stsd"} count. This gives the 25 sample-entry rows
    // that take first code 2.
    LabelSet underStsd;
    for (const auto& group : kRowsByParent)
        if (group.parents == std::vector<std::string>{"stsd"})
            underStsd.insert(group.rows.begin(), group.rows.end());
    ASSERT_EQ(underStsd.size(), 25u);

    std::map<int, int> first, second, third;
    for (size_t i = 0; i < labels.size(); ++i) {
        const auto expected = CodesFor(labels[i], underStsd);
        const auto& row = g_boxDefinitionTable[i];
        EXPECT_EQ(row.m_nFirstCode, expected.first) << labels[i];
        EXPECT_EQ(row.m_nSecondCode, expected.second) << labels[i];
        EXPECT_EQ(row.m_nThirdCode, expected.third) << labels[i];
        ++first[row.m_nFirstCode];
        ++second[row.m_nSecondCode];
        ++third[row.m_nThirdCode];
    }

    // Totals cross-check the sets. Example for the first code: 1 for "<()>", 21 from kFirst0, 3
    // from kFirst2Own plus 25 under "stsd" giving 28, and the remaining 126 rows of 176 at the
    // default 3.
    EXPECT_EQ(first, (std::map<int, int>{{4, 1}, {0, 21}, {2, 28}, {3, 126}}));
    EXPECT_EQ(second, (std::map<int, int>{{38, 1}, {30, 4}, {31, 27}, {33, 1}, {34, 7}, {36, 24}, {35, 112}}));
    EXPECT_EQ(third, (std::map<int, int>{{59, 1}, {50, 74}, {52, 1}, {53, 12}, {51, 88}}));
}

TEST(Mp4FileRecordTest, ValueInitialisationClearsEveryField)
{
    // Dirty storage first, so that a field left uninitialised shows.
    alignas(CMp4FileRecord) unsigned char storage[sizeof(CMp4FileRecord)];
    // Fills the buffer with the byte 0xA5, so that a field left uninitialised reads as non-zero.
    std::memset(storage, 0xA5, sizeof storage);
    // The braces request value-initialisation. Placement new constructs the record in the dirty
    // buffer without allocating.
    auto* record = ::new (static_cast<void*>(storage)) CMp4FileRecord{};

    EXPECT_EQ(record->m_nValueA, 0u);
    EXPECT_EQ(record->m_nValueB, 0);
    EXPECT_EQ(record->m_pOwnedObject, nullptr);
    EXPECT_TRUE(record->m_vecTracks.empty());
    EXPECT_EQ(record->m_nValueC, 0u);
    EXPECT_FALSE(record->m_bFlag);
    EXPECT_EQ(record->m_nValueD, 0);
    EXPECT_TRUE(record->m_vecValues.empty());

    // Objects built with placement new must be destroyed by hand, since the buffer's lifetime does
    // not run the destructor.
    record->~CMp4FileRecord();
}

namespace {

// Counts its own destruction through the pointer it was given. The pointed-to counter must outlive
// the object.
class CRecordingObject : public CMp4Object {
public:
    explicit CRecordingObject(int* destroyed)
        : m_pDestroyed(destroyed) {}
    ~CRecordingObject() override { ++*m_pDestroyed; }

private:
    int* m_pDestroyed;
};

}  // namespace

TEST(Mp4FileRecordTest, DeletesItsOwnedObjectThroughTheDerivedDestructor)
{
    int destroyed = 0;
    {
        CMp4FileRecord record{};
        // The record takes ownership of this raw pointer, and nothing else deletes it.
        record.m_pOwnedObject = new CRecordingObject(&destroyed);
        record.m_vecValues = {1, 2, 3};
        CMp4TrackRecord track{};
        // The 64-character strings and the vectors give the moved-in track heap-held members,
        // which are destroyed together with the record at the closing brace.
        track.m_strTextA = std::string(64, 'a');
        track.m_strTextB = std::string(64, 'b');
        track.m_vecValuesA = {1};
        track.m_vecValuesF = {6};
        // Moved in because the track is pushed into the record's vector by value.
        record.m_vecTracks.push_back(std::move(track));
        EXPECT_EQ(destroyed, 0);
    }
    // Exactly one destruction proves the record deleted its object once, through CMp4Object's
    // virtual destructor.
    EXPECT_EQ(destroyed, 1);
}

TEST(Mp4FlagsTest, PerFileJobSetsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StubProgramFolder stubs;
    // Both external programs are replaced by stubs, so the job runs without the real tools and the
    // test can check which of them were started.
    stubs.Write("ffmpeg");
    stubs.Write("ZelmarImageParser");
    const QString photo = dir.filePath("b.jpg");
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Gives the job a 100-byte input file to work on.
        file.write(QByteArray(100, 'b'));
    }

    QWidget parent;
    CStatic info;
    CProgressCtrl progress;
    // The label and progress bar are parented to the local widget, which deletes them when the
    // test ends.
    info.Attach(new QLabel(&parent));
    progress.Attach(new QProgressBar(&parent));
    CTorvaneDlg dlg;
    dlg.m_strOutputFolder = CString(dir.filePath("out"));

    // Checks the flags' starting values, so that the change after the job is visible.
    EXPECT_FALSE(g_bMp4FlagA);
    EXPECT_TRUE(g_bMp4FlagB);

    // The stubs leave nothing behind, so the file fails: the flags change anyway.
    CString jobFolder;
    // The first argument is passed empty, and jobFolder receives output from the call. The image
    // goes through the image parser stub.
    dlg.RepairFile(CString(), CString(photo), &info, &progress, jobFolder);

    EXPECT_TRUE(stubs.WasRun("ZelmarImageParser"));
    EXPECT_TRUE(g_bMp4FlagA);
    EXPECT_FALSE(g_bMp4FlagB);
}
