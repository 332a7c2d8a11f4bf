# The posix thread model: GCC 12's win32 model lacks std::thread, std::mutex and
# std::counting_semaphore. The unsuffixed compiler names are alternatives links.
set(CMAKE_C_COMPILER ${QXA_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QXA_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QXA_TRIPLET}-windres)
set(CMAKE_AR ${QXA_TRIPLET}-ar)
set(CMAKE_RANLIB ${QXA_TRIPLET}-ranlib)
set(CMAKE_FIND_ROOT_PATH /usr/${QXA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
