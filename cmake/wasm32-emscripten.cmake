# WebAssembly with Debian's emscripten (package emscripten): the effect and
# the host's value model for browsers and Node (web/). Builds nothing that
# needs files, processes, threads or libraries found on this machine.
#   cmake -S . -B build/wasm -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-emscripten.cmake
set(SKYFORK_EMSCRIPTEN_ROOT "/usr/share/emscripten" CACHE PATH "Where emscripten lives")
include(${SKYFORK_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emscripten runs its JavaScript optimizer with the Node.js on PATH
# and expects Debian's module folder (node-acorn) on that Node's path; a
# Node.js from elsewhere (NodeSource's) does not look there.
set(SKYFORK_EMSCRIPTEN_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where Debian's node-acorn lives")
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=${SKYFORK_EMSCRIPTEN_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=${SKYFORK_EMSCRIPTEN_NODE_PATH})
