// The translation unit that the test programs' shared precompiled header is made for
// (tests/CMakeLists.txt): it holds nothing of its own.
