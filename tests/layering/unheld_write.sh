#!/usr/bin/env bash
# The held-write checker passes writes made through the helper's producers and the writers that never
# wait, and refuses each kind of write on the console's streams made elsewhere: in any folder of the
# program, the helper's own file included.
set -u
checker=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{basic,console,platform,sim,tests}
cat > "$tree/basic/ok.cpp" <<'CPP'
// A producer writes on the stream the helper hands it; reading the input and asking about a stream write nothing.
void produce(Channel *, FILE *stream) { std::fputs("text", stream); std::fflush(stream); PrintLine(stream, e); }
void ask() { if (pl_is_terminal(bic->out.stream) && std::ferror(bic->log.stream)) std::fgets(b, 9, bic->in.stream); }
void said() { std::snprintf(b, 9, "%s", "printf(x)"); } // printf(stdout) in a comment
CPP
cat > "$tree/sim/ok.cpp" <<'CPP'
// Messages that never wait on a reader; libpng with its own handlers; a descriptor the caller gives.
void say() { pl_say_now(line); pl_say_error_now("serial setup failed"); (void)!write(fd, &byte, 1); }
void png() { png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, say_error, say_warning); }
CPP
# What is no part of the program is not read.
echo 'int main() { std::fflush(nullptr); std::cerr << 1; }' > "$tree/tests/harness.cpp"
python3 "$checker" "$tree" || { echo "writes made through the helper were refused"; exit 1; }
fail=0
refused() {   # refused FILE CODE: the checker names FILE's line 1
    local file=$1 code=$2
    echo "$code" > "$tree/$file"
    local out
    out=$(python3 "$checker" "$tree")
    if [[ $? -eq 0 || "$out" != *"$file:1:"* ]]; then
        echo "not refused in $file: $code"; fail=1
    fi
    rm -f "$tree/$file"
}
for bad in 'std::fputs(text, ch->stream);' 'std::fflush(bic->log.stream);' 'fprintf(stdout, "%d", 1);' \
           'std::printf("%d", 1);' 'std::fflush(nullptr);' 'PrintLine(bic->printer.stream, e);' \
           'FILE *out = bic->out.stream; std::fputc(10, out);' 'std::vfprintf(target->stream, f, a);' \
           'std::fprintf(stderr, "%s\n", m);' 'std::perror("setup");' 'std::cerr << m;' 'std::cout << m;' \
           'write(STDERR_FILENO, m, n);' '::write(1, m, n);' 'dprintf(2, "%s", m);' \
           'fflush_unlocked(stdout);' 'fwrite_unlocked(m, 1, n, stderr);' \
           'png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);'; do
    refused console/bad.cpp "void f() { $bad }"
done
# Below the console and in the simulated world as in the console.
refused platform/bad.cpp 'FILE *f() { std::fflush(nullptr); return nullptr; }'
refused sim/bad.cpp 'void f() { std::fprintf(stderr, "Simulator: cannot write %s\n", p); }'
# The helper's own file: a flush of every stream outside the holds of the flush it stands for.
refused basic/held_write.cpp 'bool HeldFlushEvery(OnStop on_stop) { std::fflush(nullptr); return true; }'
exit $fail
