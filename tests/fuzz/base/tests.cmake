# Fuzz target: format texts through the format engine.
setup_fuzz_target(fuzz_format format_fuzz.cpp LABEL fuzz/base RUNS 100000 MAX_LEN 256
                  CORPUS format_corpus)
