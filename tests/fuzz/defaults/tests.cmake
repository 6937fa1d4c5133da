# Fuzz target: foreign package lists through the varstore enumeration and the defaults walk.
setup_fuzz_target(fuzz_formset_varstores formset_varstores_fuzz.cpp LABEL fuzz/defaults RUNS 20000 MAX_LEN 512
                  CORPUS formset_varstores_corpus)
