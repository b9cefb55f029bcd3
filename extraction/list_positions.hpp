// Position of each entry of a list, found by address: the report lists nets
// and blocks in input order, while the statistics' hash order follows their
// addresses, which change from run to run. Built once per run; a sorted
// array, so a layout of a million blocks costs 16 bytes a block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

template <class T>
class list_positions {
public:
    list_positions() = default;
    explicit list_positions(const std::vector<T*>& list) {
        at.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) at.emplace_back(list[i], i);
        // A pointer listed twice keeps its first position.
        std::stable_sort(at.begin(), at.end(), [](const entry& a, const entry& b) { return before(a.first, b.first); });
    }

    // Null, or anything not in the list, ranks last.
    std::size_t operator()(const T* item) const {
        const auto it = std::lower_bound(at.begin(), at.end(), item,
                                         [](const entry& e, const T* p) { return before(e.first, p); });
        return it == at.end() || it->first != item ? at.size() : it->second;
    }

private:
    using entry = std::pair<const T*, std::size_t>;
    static bool before(const T* a, const T* b) { return std::less<const T*>()(a, b); }
    std::vector<entry> at;
};
