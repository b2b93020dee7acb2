/*
 * Turns a force-field type name, known only at run time, into a C++ class known at compile time.
 * FindForceField looks the name up in the table, and VisitForceField converts the position of the
 * entry found into an index of ForceFieldTypes and hands the visitor a tag of that class. Table
 * and tuple are linked by position alone, so a new force field goes into both at the same place.
 */
#ifndef MELLIFLUX_ATOMOPT_FORCEFIELDTABLE_H
#define MELLIFLUX_ATOMOPT_FORCEFIELDTABLE_H

#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>

#include "ForceFieldCoulombBornMayer.h"
#include "ForceFieldCoulombLennardJones.h"
#include "ForceFieldCoulombMorseRepulsion.h"
#include "ForceFieldDzugutov.h"
#include "ForceFieldExternalProgram.h"
#include "ForceFieldGirifalco.h"
#include "ForceFieldGupta.h"
#include "ForceFieldLennardJones.h"
#include "ForceFieldMorse.h"
#include "ForceFieldSocket.h"
#include "ForceFieldSuttonChen.h"

namespace melliflux {

// The force-field name table of atomopt: the input file's type name, the
// announcement printed before the run (its %s is the parameter file), and,
// at the same position of ForceFieldTypes, the class the name selects.
struct ForceFieldEntry {
  // One more than the entry's position; lookup and dispatch here use the name and the position,
  // not this number.
  int number;
  const char* name;
  const char* announcement;
};

inline constexpr std::array<ForceFieldEntry, 11> kForceFieldTable = {{
    {1, "LennardJones", "Lennard-Jones potential will be constructed from [ %s ].\n"},
    {2, "CoulombLennardJones", "Coulomb-Lennard-Jones potential will be constructed from [ %s ].\n"},
    {3, "Morse", "Morse potential will be constructed from [ %s ].\n"},
    {4, "CoulombBornMayer", "Coulomb-Born-Mayer potential will be constructed from [ %s ].\n"},
    {5, "CoulombMorseRepulsion",
     "Coulomb-Morse-Repulsion potential will be constructed from [ %s ].\n"},
    {6, "Girifalco", "Girifalco potential will be constructed from [ %s ].\n"},
    {7, "Dzugutov", "Dzugutov potential will be constructed from [ %s ].\n"},
    {8, "Gupta", "Gupta potential will be constructed from [ %s ].\n"},
    {9, "SuttonChen", "Sutton-Chen potential will be constructed from [ %s ].\n"},
    {10, "ExternalProgram", "Potential from external program will be constructed from [ %s ].\n"},
    {11, "Socket", "Potential from i-PI socket clients will be constructed from [ %s ].\n"},
}};

using ForceFieldTypes =
    std::tuple<ForceFieldLennardJones, ForceFieldCoulombLennardJones, ForceFieldMorse,
               ForceFieldCoulombBornMayer, ForceFieldCoulombMorseRepulsion, ForceFieldGirifalco,
               ForceFieldDzugutov, ForceFieldGupta, ForceFieldSuttonChen,
               ForceFieldExternalProgram, ForceFieldSocket>;

// Compares the lengths only: two entries swapped in one list would still compile and select the
// wrong class.
static_assert(std::tuple_size<ForceFieldTypes>::value == kForceFieldTable.size(),
              "every table entry needs its class");

// Carries a class as an empty value, so a visitor learns the type without a force field being
// constructed.
template <class FF>
struct ForceFieldTag {
  using type = FF;
};

// The table entry of a type name (exact, case-sensitive), or nullptr.
inline const ForceFieldEntry* FindForceField(const std::string& name) {
  for (const ForceFieldEntry& e : kForceFieldTable) {
    if (name == e.name) return &e;
  }
  // Callers must test for this before passing the entry on by reference.
  return nullptr;
}

namespace detail {
// The fold compares index with each position in turn, so index 2 runs only the ForceFieldMorse
// call. The visitor must still compile for every class in the tuple. Its result is dropped: the ",
// 0" gives both branches type int, even when visit returns void.
template <class Visitor, std::size_t... I>
void VisitForceFieldAt(std::size_t index, Visitor&& visit, std::index_sequence<I...>) {
  ((index == I ? (visit(ForceFieldTag<std::tuple_element_t<I, ForceFieldTypes>>{}), 0) : 0), ...);
}
}  // namespace detail

// Calls visit(ForceFieldTag<FF>{}) with the class of table entry e.
template <class Visitor>
void VisitForceField(const ForceFieldEntry& e, Visitor&& visit) {
  // The position comes from the address of e, so e must be an element of kForceFieldTable itself,
  // as FindForceField returns, and not a copy.
  detail::VisitForceFieldAt(static_cast<std::size_t>(&e - kForceFieldTable.data()),
                            std::forward<Visitor>(visit),
                            std::make_index_sequence<kForceFieldTable.size()>{});
}

}  // namespace melliflux

#endif
