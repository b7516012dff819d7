#pragma once
// Serial numbers of flights and flight events: seven-digit texts with leading zeros, counted
// per day from 0000001.
#include <string>

// Kind 0: the next number of the flights of airport `key` on `date` (YYYY-MM-DD).
// Kind 1: the next number of all flight events starting on the day of `date` (its first 10
// characters, 00:00:00 to 23:59:59 inclusive); `key` is not used. Any other kind gives "0000000".
std::string SelectNextSerialNo(int kind, const std::string& key, const std::string& date);
