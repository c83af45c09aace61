#pragma once
// The keys of a model directory's parameter file (view.v, section Main), for the tools
// that check, copy or vary a parameter file without reading it the model's way.
//
// A constant table: safe to read from any thread.

#include <cstddef>
#include <string_view>

namespace core {

struct ParameterKey {
  enum Type { Text, Integer, Real, Colour };  // Colour: three reals
  const char* name;
  Type type;
  bool analysis;  // changes the analysis's results; otherwise only the run or the drawing
};

inline constexpr ParameterKey kParameterKeys[] = {
    {"InFile", ParameterKey::Text, false},        {"OutFile", ParameterKey::Text, false},
    {"DebugLevel", ParameterKey::Integer, false}, {"ZoomRadius", ParameterKey::Real, false},
    {"MinPrims", ParameterKey::Integer, true},    {"MaxPrims", ParameterKey::Integer, true},
    {"Distance", ParameterKey::Real, true},       {"BackColor", ParameterKey::Colour, false},
    {"RingColor", ParameterKey::Integer, false},  {"PrimColor", ParameterKey::Integer, false},
    {"P1Color", ParameterKey::Integer, false},    {"PrimSize", ParameterKey::Real, false},
    {"PrimSect", ParameterKey::Integer, false},   {"RingPoints", ParameterKey::Integer, true},
    {"InhibScale", ParameterKey::Real, false},    {"idPrimColor", ParameterKey::Integer, false},
    {"alpha", ParameterKey::Real, true},          {"beta", ParameterKey::Real, true},
};

// The key of that name (names are case-sensitive); nullptr when there is none.
inline const ParameterKey* findParameterKey(std::string_view name) {
  for (const ParameterKey& k : kParameterKeys)
    if (name == k.name) return &k;
  return nullptr;
}

}  // namespace core
