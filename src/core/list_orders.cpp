#include "core/list_orders.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#if __has_include(<icu.h>)
#include <icu.h>  // the Windows SDK's system ICU
#else
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#endif

#include "core/image_list.h"

namespace tavrelle {
namespace {

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

// Japanese, as the file browser of a Japanese system sorts: kana and kanji in their Japanese order,
// digits as numbers.
Collator natural_collator() {
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open("ja", &status));
    if (U_FAILURE(status) || !collator) {
        throw OrderError("自然順の照合データを読み込めません (ICU: " +
                         std::to_string(static_cast<int>(status)) + ")");
    }
    ucol_setAttribute(collator.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) throw OrderError("自然順の照合データを読み込めません");
    return collator;
}

// A text's sort key: invalid UTF-8 (a name from a disk of another system) is taken as U+FFFD,
// so that every path still gets a place.
std::string sort_key(const UCollator* collator, std::string_view path) {
    std::u16string text(path.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    const auto size = static_cast<int32_t>(std::min<std::size_t>(path.size(), INT32_MAX));
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), size, &length, path.data(), size,
                         0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) length = 0;
    std::string key(64, '\0');
    for (;;) {
        const int32_t needed = ucol_getSortKey(
            collator, reinterpret_cast<const UChar*>(text.data()), length,
            reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (needed <= static_cast<int32_t>(key.size())) {
            key.resize(static_cast<std::size_t>(std::max(needed, 0)));
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

template <class Key>
void sort_by_keys(std::vector<std::string>& paths, const std::vector<Key>& keys) {
    sort_by_key_then_code_point(
        paths, [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

}  // namespace

void sort_natural(std::vector<std::string>& paths) {
    const Collator collator = natural_collator();
    // Folder by folder, as the intake lists a tree: the folder part first, then the name.
    // A list holds few folders and many names: each folder's key is made once.
    std::unordered_map<std::string_view, std::string> folder_keys;
    std::vector<std::pair<std::string_view, std::string>> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths) {
        const auto [folder, name] = split_folder(path);
        auto found = folder_keys.find(folder);
        if (found == folder_keys.end()) {
            found = folder_keys.emplace(folder, sort_key(collator.get(), folder)).first;
        }
        keys.emplace_back(found->second, sort_key(collator.get(), name));
    }
    sort_by_keys(paths, keys);
}

void sort_by_taken_time(std::vector<std::string>& paths, const TakenTimeOf& taken_time) {
    // No time sorts after every time.
    std::vector<std::pair<bool, TakenTime>> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths) {
        const std::optional<TakenTime> time = taken_time(path);
        keys.emplace_back(!time, time.value_or(TakenTime{}));
    }
    sort_by_keys(paths, keys);
}

}  // namespace tavrelle
