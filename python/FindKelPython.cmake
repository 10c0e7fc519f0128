# Finds the Python the module is built for (Python3_EXECUTABLE, chosen in the
# top-level CMakeLists.txt), and pybind11.
find_package(Python3 3.10 COMPONENTS Interpreter Development.Module QUIET)
set(KEL_PYTHON_FOUND OFF)
if(Python3_FOUND)
  find_package(pybind11 2.6 CONFIG QUIET)
  if(pybind11_FOUND)
    set(KEL_PYTHON_FOUND ON)
  endif()
endif()
