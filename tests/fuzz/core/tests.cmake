# Fuzz target: odd-size variables read at start, in the fill and by the handlers.
setup_fuzz_target(fuzz_odd_variables odd_variables_fuzz.cpp LABEL fuzz/core RUNS 10 MAX_LEN 2048
                  CORPUS odd_variables_corpus)

# Fuzz target: one variable at a time through the code that reads it, in a
# machine booted once.
setup_fuzz_target(fuzz_variable_reads variable_reads_fuzz.cpp LABEL fuzz/core RUNS 500 MAX_LEN 1024
                  CORPUS variable_reads_corpus)
