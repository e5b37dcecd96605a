#!/usr/bin/env bash
# The held-write checker passes writes made through the helper's producers and refuses each kind of
# write on the console's streams made elsewhere.
set -u
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{basic,console}
cat > "$tree/basic/ok.cpp" <<'CPP'
// A producer writes on the stream the helper hands it; reading the input and asking about a stream write nothing.
void produce(Channel *, FILE *stream) { std::fputs("text", stream); std::fflush(stream); PrintLine(stream, e); }
void ask() { if (pl_is_terminal(bic->out.stream) && std::ferror(bic->log.stream)) std::fgets(b, 9, bic->in.stream); }
void said() { std::snprintf(b, 9, "%s", "printf(x)"); } // printf(stdout) in a comment
CPP
python3 "$checker" "$tree" || { echo "writes made through the helper were refused"; exit 1; }
fail=0
for bad in 'std::fputs(text, ch->stream);' 'std::fflush(bic->log.stream);' 'fprintf(stdout, "%d", 1);' \
           'std::printf("%d", 1);' 'std::fflush(nullptr);' 'PrintLine(bic->printer.stream, e);' \
           'FILE *out = bic->out.stream; std::fputc(10, out);' 'std::vfprintf(target->stream, f, a);'; do
    echo "void f() { $bad }" > "$tree/console/bad.cpp"
    out=$(python3 "$checker" "$tree")
    if [[ $? -eq 0 || "$out" != *"console/bad.cpp:1:"* ]]; then
        echo "not refused: $bad"; fail=1
    fi
done
exit $fail
