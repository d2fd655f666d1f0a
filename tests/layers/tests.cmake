# The layers as the build keeps them: a file compiled with a layer's include
# root finds the headers of the folders below it and not those above or
# beside it. Each row compiles one include with the root the named library
# is built with.
add_test(NAME layers_include_roots
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers/include_roots.sh ${CMAKE_CXX_COMPILER}
                 ${CMAKE_BINARY_DIR}/include-roots)
