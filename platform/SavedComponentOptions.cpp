/*
 * Holds one process-wide table of options, looked up by a component's kind and name, with a
 * counter that moves on each set or clear. A reader such as StreamDecoder notes the counter first,
 * then copies the options out, and later compares counters to see whether its copy may be stale.
 * Table and counter change under one lock.
 */
#include "platform/SavedComponentOptions.h"

#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

namespace {

using ComponentKey = std::pair<std::string, std::string>;

/// Readers open decoders on worker threads too; the table is guarded.
std::mutex tableMutex;
std::map<ComponentKey, std::map<std::string, std::string>> table;
std::atomic<unsigned> generation{0};

} // namespace

void SetSavedComponentOption(const std::string& kind, const std::string& component, const std::string& option,
                             const std::string& value)
{
    std::lock_guard lock(tableMutex);
    table[{kind, component}][option] = value;
    // Raised even when the value is the one already stored: a reader may reopen for nothing but
    // misses no change.
    ++generation;
}

std::vector<std::pair<std::string, std::string>> SavedComponentOptions(const std::string& kind,
                                                                       const std::string& component)
{
    std::lock_guard lock(tableMutex);
    std::vector<std::pair<std::string, std::string>> options;
    // find, not operator[], so that asking about an unknown component adds no empty entry.
    auto found = table.find({kind, component});
    if (found != table.end())
        options.assign(found->second.begin(), found->second.end());
    return options;
}

std::vector<SavedComponentOption> AllSavedComponentOptions()
{
    std::lock_guard lock(tableMutex);
    std::vector<SavedComponentOption> all;
    for (const auto& [key, options] : table)
        for (const auto& [option, value] : options)
            all.push_back({key.first, key.second, option, value});
    return all;
}

void ClearSavedComponentOptions()
{
    std::lock_guard lock(tableMutex);
    table.clear();
    ++generation;
}

unsigned SavedComponentOptionsGeneration()
{
    return generation.load();
}
