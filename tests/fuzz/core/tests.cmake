# Fuzz target: odd-size variables read at start, in the fill and by the handlers.
setup_fuzz_target(fuzz_odd_variables odd_variables_fuzz.cpp LABEL fuzz/core RUNS 10 MAX_LEN 2048
                  CORPUS odd_variables_corpus)

# Fuzz target: one variable at a time through the code that reads it, in a
# machine booted once.
setup_fuzz_target(fuzz_variable_reads variable_reads_fuzz.cpp LABEL fuzz/core RUNS 500 MAX_LEN 1024
                  CORPUS variable_reads_corpus)

# Fuzz target: RouteConfig of every varstore over variables of any size and
# content, the factory texts' SMM submit included.
setup_fuzz_target(fuzz_route_config route_config_fuzz.cpp LABEL fuzz/core RUNS 2000 MAX_LEN 1200
                  CORPUS route_config_corpus)
