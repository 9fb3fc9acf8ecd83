/*
 * Turns the signed positions callers pass to lists and byte arrays into vector indices, or throws
 * host::Error with the caller's source name. Reads count from 0, while insert positions count from
 * 1 so that 0 can mean not given.
 */
#include "refhost/lists.h"

namespace refhost {

void ThrowOutOfRange(const char* source, const std::string& what) {
  throw host::Error(host::kInvalidArg, source, what);
}

std::size_t CheckedIndex(std::int32_t index, std::size_t count, const char* source) {
  // The sign is tested first because a negative index cast to size_t would become a huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= count)
    ThrowOutOfRange(source, "Index " + std::to_string(index) + " is outside the list of " +
                                std::to_string(count) + " items");
  return static_cast<std::size_t>(index);
}

std::size_t InsertPosition(std::int32_t before, std::int32_t after, std::size_t count,
                           const char* source) {
  if (before < 0 || after < 0)
    ThrowOutOfRange(source, "Negative list position (" + std::to_string(before) + ", " +
                                std::to_string(after) + ")");
  // A positive before wins over after: with three items, (2, 0) and (2, 3) both give 1, while (0,
  // 2) gives 2.
  if (before > 0) {
    // In front of an existing item; position 1 is also the front of an empty list.
    const std::size_t position = static_cast<std::size_t>(before);
    if (position > count && !(position == 1 && count == 0))
      ThrowOutOfRange(source, "No item at position " + std::to_string(before) +
                                  " to insert before (list of " + std::to_string(count) + ")");
    return position - 1;
  }
  if (after > 0) {
    const std::size_t position = static_cast<std::size_t>(after);
    if (position > count)
      ThrowOutOfRange(source, "No item at position " + std::to_string(after) +
                                  " to insert after (list of " + std::to_string(count) + ")");
    return position;
  }
  return count;
}

void ByteArray::Size(std::int32_t size) {
  if (size < 0) ThrowOutOfRange("ByteArray.Size", "Negative size " + std::to_string(size));
  // Shrinking discards the tail: going from 4 to 2 and back to 4 leaves the last two bytes zero.
  bytes_.resize(static_cast<std::size_t>(size), 0);
}

}  // namespace refhost
