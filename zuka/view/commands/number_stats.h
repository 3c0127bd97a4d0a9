// Reading numbers out of text for the box statistics.
#pragma once

// The number the bytes of [begin, end) spell: only ASCII digits and '.' count, every other byte is
// skipped (so "-5" reads 5, "1,234" reads 1234), and a second '.' ends the number ("1.2.3" reads
// 1.2). *found (when given) is 1 when a digit was seen, else 0. An empty range reads 0.
double ParseNumberInRange(const char* begin, const char* end, int* found);
