// The maker's addresses that the program opens or shows. The example domain
// is reserved for documentation and reaches no one.
#pragma once

inline constexpr wchar_t kHomePageUrl[] = L"https://www.zelmar.example/photo-repair/";
inline constexpr wchar_t kVideoTutorialUrl[] = L"https://www.zelmar.example/photo-repair/how-to-use/";
inline constexpr wchar_t kBuyOnlineUrl[] = L"https://www.zelmar.example/photo-repair/buy/";
inline constexpr wchar_t kContactUrl[] = L"https://www.zelmar.example/contact/";
inline constexpr wchar_t kWebSiteAddress[] = L"https://www.zelmar.example/";
inline constexpr wchar_t kSalesMail[] = L"sales@zelmar.example";
inline constexpr wchar_t kSupportMail[] = L"support@zelmar.example";
