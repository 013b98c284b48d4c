// What is left of the MP4 parser: its tables, its record types and two flags.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Defined here, not only declared: every file that includes this header
// builds its own copy.
const std::map<std::string, std::string> g_boxDescriptions = {
    {"esds", "ES Descriptor"},
    {"stsd", "sample description"},
    {"minf", "media information"},
    {"stss", "sync samples"},
    {"udta", "user data"},
    {"stsz", "sample to size"},
    {"ctts", "sample to composition time"},
    {"stsc", "sample to chunk"},
    {"stts", "sample to decode time"},
    {"co64", "chunk to offset 64"},
    {"stco", "chunk to offset"},
};

extern std::string g_versionString;

struct CMp4BoxDefinition {
    const char* m_pszBoxType;
    const char* m_apszParents[5];
    int32_t m_nFirstCode;
    int32_t m_nSecondCode;
    int32_t m_nThirdCode;
};

constexpr int MP4_BOX_DEFINITION_COUNT = 176;
extern const CMp4BoxDefinition g_boxDefinitionTable[MP4_BOX_DEFINITION_COUNT];

// Base of whatever a file record may own; deleted through this destructor.
class CMp4Object {
public:
    virtual ~CMp4Object() = default;
};

struct CMp4TrackRecord {
    uint32_t m_nTrackId;
    uint32_t m_nTimeScale;
    uint64_t m_nDuration;
    std::string m_strTextA;
    uint32_t m_nHandlerType;
    uint32_t m_nSampleCount;
    std::string m_strTextB;
    std::vector<uint32_t> m_vecValuesA;
    std::vector<uint32_t> m_vecValuesB;
    std::vector<uint32_t> m_vecValuesC;
    std::vector<uint64_t> m_vecValuesD;
    std::vector<uint32_t> m_vecValuesE;
    std::vector<uint32_t> m_vecValuesF;
};

struct CMp4FileRecord {
    // Defaulted, so that value-initialisation zeroes the fields that have no
    // initialiser of their own.
    CMp4FileRecord() = default;
    ~CMp4FileRecord();

    // The record owns m_pOwnedObject: a copy would delete it twice.
    CMp4FileRecord(const CMp4FileRecord&) = delete;
    CMp4FileRecord& operator=(const CMp4FileRecord&) = delete;

    uint32_t m_nValueA;
    int32_t m_nValueB = 0;
    CMp4Object* m_pOwnedObject = nullptr;
    std::vector<CMp4TrackRecord> m_vecTracks;
    uint64_t m_nValueC;
    bool m_bFlag = false;
    int32_t m_nValueD = 0;
    std::vector<uint32_t> m_vecValues;
};

extern bool g_bMp4FlagA;
extern bool g_bMp4FlagB;
