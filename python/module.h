// The parts of the colonysim module, each adding its names to the module.
#pragma once

#include <pybind11/pybind11.h>

namespace colonysim {

void BindColony(pybind11::module_& m);
void BindEnsemble(pybind11::module_& m);
void BindForage(pybind11::module_& m);

}  // namespace colonysim
