/*
 * Turns a locale name into a number through two constant tables. The name is cut down to language
 * and territory and brought to one letter case; the pair is looked up first, then the language
 * alone, and a default covers the rest. The environment lookup only picks which variable's value
 * goes through these steps.
 */
#include "platform/LocaleId.h"

#include <cstdlib>
#include <string>

namespace orvik {

namespace {

constexpr uint32_t kDefaultLocaleId = 2052;

struct NamedId {
    std::string_view name;
    uint32_t id;
};

// language_TERRITORY, in the case the lookup normalises to.
constexpr NamedId kLocales[] = {
    {"zh_CN", 2052}, {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_SG", 4100}, {"zh_MO", 5124},
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081}, {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en_SG", 18441}, {"ja_JP", 1041}, {"ko_KR", 1042}, {"de_DE", 1031},
    {"de_CH", 2055}, {"de_AT", 3079}, {"fr_FR", 1036}, {"fr_BE", 2060}, {"fr_CA", 3084},
    {"fr_CH", 4108}, {"ru_RU", 1049}, {"es_ES", 3082}, {"es_MX", 2058}, {"it_IT", 1040},
    {"pt_BR", 1046}, {"pt_PT", 2070}, {"nl_NL", 1043}, {"pl_PL", 1045}, {"th_TH", 1054},
    {"vi_VN", 1066}, {"ms_MY", 1086}, {"id_ID", 1057}, {"ar_SA", 1025}, {"tr_TR", 1055},
};

// The locale a language alone stands for.
constexpr NamedId kLanguages[] = {
    {"zh", 2052}, {"en", 1033}, {"ja", 1041}, {"ko", 1042}, {"de", 1031}, {"fr", 1036},
    {"ru", 1049}, {"es", 3082}, {"it", 1040}, {"pt", 1046}, {"nl", 1043}, {"pl", 1045},
    {"th", 1054}, {"vi", 1066}, {"ms", 1086}, {"id", 1057}, {"ar", 1025}, {"tr", 1055},
};

// Handles ASCII letters only, so the result does not depend on the C locale in force, as tolower's
// would.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

template <size_t N>
const NamedId* Find(const NamedId (&table)[N], std::string_view name) {
    for (const NamedId& entry : table)
        if (entry.name == name) return &entry;
    return nullptr;
}

} // namespace

uint32_t LocaleIdFromName(std::string_view posixName) {
    // language[_territory][.codeset][@modifier]
    const std::string_view base = posixName.substr(0, posixName.find_first_of(".@"));
    // Without a separator this is npos, and the substr below then keeps the whole of base.
    const size_t separator = base.find_first_of("_-");
    std::string language(base.substr(0, separator));
    for (char& c : language) c = Lower(c);
    // "ZH-tw.UTF-8" becomes "zh_TW" and gives 1028. "en_ZA" is not in kLocales, so it goes on to
    // "en" and gives 1033.
    if (separator != std::string_view::npos) {
        std::string name = language + '_';
        for (char c : base.substr(separator + 1)) name += Upper(c);
        if (const NamedId* found = Find(kLocales, name)) return found->id;
    }
    if (const NamedId* found = Find(kLanguages, language)) return found->id;
    return kDefaultLocaleId;
}

uint32_t SystemLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides even when its name is unknown: LC_ALL=C gives 2052
        // although LANG may be de_DE.
        if (value != nullptr && *value != '\0') return LocaleIdFromName(value);
    }
    return kDefaultLocaleId;
}

} // namespace orvik
