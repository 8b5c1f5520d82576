# Fails when a test program holds a suite that no test file's entry runs: a suite the build did not
# find in its file (made by a macro of the file's own, say) would otherwise never run.
#   cmake -DPROGRAM=<test program> -DSUITES=<suites the entries run> -P check-test-suites.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
	message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${result}")
endif()
# Suite lines start at the margin and end in a dot, maybe followed by a type comment.
string(REGEX MATCHALL "(^|\n)[^ \n]+\\." lines "${listing}")
set(missing)
foreach(line IN LISTS lines)
	string(STRIP "${line}" suite)
	# "Prefix/Suite.", "Suite/0." and "Prefix/Suite/0." name the suite Suite.
	string(REGEX REPLACE "\\.$" "" suite "${suite}")
	string(REGEX REPLACE "/[0-9]+$" "" suite "${suite}")
	string(REGEX REPLACE "^.*/" "" suite "${suite}")
	if(NOT suite IN_LIST SUITES)
		list(APPEND missing ${suite})
	endif()
endforeach()
if(missing)
	list(REMOVE_DUPLICATES missing)
	message(FATAL_ERROR "Suites that no test entry runs: ${missing}")
endif()
