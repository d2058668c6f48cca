#pragma once

#include <string>

// The product title before the edition text is appended: the OEM name when
// one is set, else the built-in title; trailing 'I' characters are removed
// (a title "Name III" becomes "Name ").
std::string MakeProductTitle(const std::string& builtInTitle, const std::string& oemName);
