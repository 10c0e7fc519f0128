# Finds the Python the module is built for, and pybind11. Debian's own
# /usr/bin/python3 is preferred over whatever is first on PATH (a pyenv shim,
# say): the module is built and tested against the interpreter that
# python3-dev and python3-pytest belong to. Set Python3_EXECUTABLE to choose
# another.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python the module is built for")
endif()
find_package(Python3 3.10 COMPONENTS Interpreter Development.Module QUIET)
set(KEL_PYTHON_FOUND OFF)
if(Python3_FOUND)
  find_package(pybind11 2.6 CONFIG QUIET)
  if(pybind11_FOUND)
    set(KEL_PYTHON_FOUND ON)
  endif()
endif()
