#!/usr/bin/env bash
# The held-write checker passes writes made through the helper's producers and the writers that never
# wait, and refuses each kind of write on the console's streams made elsewhere: in any folder of the
# program, the helper's own file included; a row for each form such a write takes.
set -u
checker=$1
source_tree=$(cd "$(dirname "$checker")/.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{basic,console/startup,platform,sim,tests}
cat > "$tree/basic/ok.cpp" <<'CPP'
// A producer writes on the stream the helper hands it; reading the input and asking about a stream write nothing.
void produce(Channel *, FILE *stream) { std::fputs("text", stream); std::fflush(stream); PrintLine(stream, e); }
void ask() { if (pl_is_terminal(bic->out.stream) && std::ferror(bic->log.stream)) std::fgets(b, 9, bic->in.stream); }
void said() { std::snprintf(b, 9, "%s", "printf(x)"); } // printf(stdout) in a comment
// A producer called inside the hold on the stream it is handed; a stream thrown away unwritten; a file of its own.
void put(Channel *, FILE *stream) { std::fputs("text", stream); }
void held(Channel *ch) { HeldWrite(ch, nullptr, OnStop::Say, [](Channel *c, FILE *s) { put(c, s); }); }
void discard(FILE *stream) { __fpurge(stream); std::fclose(stream); }
void gone(Channel *ch) { discard(ch->stream); }
void own() { FILE *mine = pl_fopen(name, "w"); std::fputs("text", mine); std::fclose(mine); }
CPP
cat > "$tree/sim/ok.cpp" <<'CPP'
// Messages that never wait on a reader; libpng with its own handlers; a descriptor the caller gives.
void say() { pl_say_now(line); pl_say_error_now("serial setup failed"); (void)!write(fd, &byte, 1); }
void png() { png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, say_error, say_warning); }
// An end that writes out nothing; a device of another name.
void end() { _exit(1); } void line(char *d) { std::snprintf(d, 16, "/dev/ttyS%d", 0); }
CPP
# What is no part of the program is not read.
echo 'int main() { std::fflush(nullptr); std::cerr << 1; }' > "$tree/tests/harness.cpp"
python3 "$checker" "$tree" || { echo "writes made through the helper were refused"; exit 1; }
fail=0
# Each row is a file of its own in one tree, read by one run of the checker, which must name the row's
# line in its file; rows that change a file the others need run on their own.
rows=()
row() {   # row FILE CODE [LINE]: the checker names FILE's line LINE (1 unless given)
    printf '%s\n' "$2" > "$tree/$1"
    rows+=("$1:${3:-1}:")
}
check_rows() {
    local out
    out=$(python3 "$checker" "$tree")
    [[ $? -ne 0 ]] || { echo "nothing refused"; fail=1; }
    for r in "${rows[@]}"; do
        if [[ "$out" != *"$r"* ]]; then
            echo "not refused: ${r%%:*}: $(cat "$tree/${r%%:*}")"; fail=1
        fi
        rm -f "$tree/${r%%:*}"
    done
    rows=()
}
n=0
for bad in 'std::fputs(text, ch->stream);' 'std::fflush(bic->log.stream);' 'fprintf(stdout, "%d", 1);' \
           'std::printf("%d", 1);' 'std::fflush(nullptr);' 'PrintLine(bic->printer.stream, e);' \
           'FILE *out = bic->out.stream; std::fputc(10, out);' 'std::vfprintf(target->stream, f, a);' \
           'std::fprintf(stderr, "%s\n", m);' 'std::perror("setup");' 'psignal(SIGINT, "setup");' \
           'std::cerr << m;' 'std::cout << m;' \
           'write(STDERR_FILENO, m, n);' '::write(1, m, n);' 'dprintf(2, "%s", m);' \
           'fflush_unlocked(stdout);' 'fwrite_unlocked(m, 1, n, stderr);' \
           'png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);' \
           'png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);' \
           `# a stream taken through a local, one assigned later, a loop's variable` \
           'auto *s = stdout; std::fflush(s);' 'auto s = bic->log.stream; std::fputs(t, s);' \
           'auto s{bic->log.stream}; std::fputs(t, s);' 'FILE *s{stderr}; std::fflush(s);' \
           'FILE *s = nullptr; if (x) { s = bic->printer.stream; } std::fputs(t, s);' \
           'FILE *s; s = stderr; std::fprintf(s, "x");' 'for (FILE *s : {stdout, stderr}) std::fflush(s);' \
           `# a write after a cast` \
           '(void)std::fflush(stdout);' 'static_cast<void>(std::fputs(t, bic->printer.stream));' \
           `# the wide writers, putw, a close that writes out, a stream reopened` \
           'std::fputws(L"x", stdout);' 'putw(1, stderr);' 'std::fwprintf(ch->stream, L"%d", 1);' 'std::wcerr << m;' \
           'std::fclose(bic->log.stream);' 'std::freopen(name, "w", stdout);' 'std::fcloseall();' \
           `# the console's own descriptors opened again, by their number or their name` \
           'const int fd = fileno(stdout); (void)!write(fd, m, n);' 'FILE *o = fdopen(STDOUT_FILENO, "w");' \
           'std::ofstream out("/dev/stdout"); out << m;' 'FILE *o = std::fopen("/proc/self/fd/1", "w");' \
           'int fd = open("/dev/tty", O_WRONLY);' \
           `# an exit outside the end: it writes out every stream` \
           'std::exit(1);' 'exit(0);'; do
    row console/bad$((n += 1)).cpp "void f$n() { $bad }"
done
# A function that returns a console stream, in the file or in another folder.
row console/getter.cpp 'FILE *out() { return stdout; } void f() { std::fflush(out()); }'
echo 'FILE *console_output() { return bic->out.stream; }' > "$tree/platform/get.cpp"
row console/got.cpp 'void f() { std::fputs(m, console_output()); }'
# A producer called on a console stream outside the hold, its definition in the file or elsewhere.
row console/producer.cpp 'void put(Channel *, FILE *stream) { std::fputs(m, stream); } void f(Channel *ch) { put(ch, ch->stream); }'
echo 'void show(FILE *to, int n) { std::fprintf(to, "%d", n); }' > "$tree/platform/show.cpp"
row console/shown.cpp 'void f() { show(bic->out.stream, 1); }'
# A producer that writes through another producer, two levels down in another folder.
echo 'void line_out(FILE *to) { std::fputs("x", to); } void lines_out(FILE *to) { line_out(to); }' > "$tree/platform/lines.cpp"
row console/lines.cpp 'void f() { lines_out(bic->printer.stream); }'
# Below the console and in the simulated world as in the console.
row platform/bad.cpp 'FILE *f() { std::fflush(nullptr); return nullptr; }'
row sim/bad.cpp 'void f() { std::fprintf(stderr, "Simulator: cannot write %s\n", p); }'
# The helper's own file: a flush of every stream outside the holds of the flush it stands for.
row basic/held_write.cpp 'bool HeldFlushEvery(OnStop on_stop) { std::fflush(nullptr); return true; }'
check_rows
rm -f "$tree/platform/get.cpp" "$tree/platform/show.cpp" "$tree/platform/lines.cpp"
# And the producer that flush hands the helper, called without it.
row basic/held_write.cpp 'void flush_stream(Channel *, FILE *stream, void *) { std::fflush(stream); }
bool HeldFlushEvery(OnStop on_stop) { each_stream_channel([&](Channel *ch) { flush_stream(ch, ch->stream, nullptr); }); return true; }' 2
check_rows
# The allow-list: the session's file as it is passes; one flush more in the function it names is
# refused, and so is the list with that entry loosened to every flush of the file.
session=console/startup/session.cpp
cp "$source_tree/$session" "$tree/$session"
python3 "$checker" "$tree" || { echo "the session's own allowed writes were refused"; fail=1; }
line=$(grep -n 'std::fflush(stdout);' "$tree/$session" | tail -1 | cut -d: -f1)
sed -i "${line}s/std::fflush(stdout);/std::fflush(stdout); std::fflush(stdout);/" "$tree/$session"
out=$(python3 "$checker" "$tree")
if [[ $? -eq 0 || "$out" != *"$session:"* ]]; then echo "one allowed flush more was not refused"; fail=1; fi
cp "$source_tree/$session" "$tree/$session"
loose=$tree/loose_checker
sed 's/"RunSession", "std::fflush(stdout)"/"RunSession", "fflush"/' "$checker" > "$loose"
grep -q '"RunSession", "fflush"' "$loose" || { echo "the allow-list's entry was not found to loosen"; fail=1; }
out=$(python3 "$loose" "$tree")
if [[ $? -eq 0 || "$out" != *"$session:"* ]]; then echo "an allow-list entry loosened to every flush was not refused"; fail=1; fi
# An entry that allows one write more than its function makes, and one that names less than its call
# (the call's name without the stream it writes), are refused too.
sed 's/"RunSession", "std::fflush(stdout)", 2)/"RunSession", "std::fflush(stdout)", 3)/' "$checker" > "$loose"
grep -q '"RunSession", "std::fflush(stdout)", 3)' "$loose" || { echo "the allow-list's count was not found to raise"; fail=1; }
out=$(python3 "$loose" "$tree")
if [[ $? -eq 0 || "$out" != *"$session:"*"allows 3"* ]]; then echo "an allow-list entry allowing a write more was not refused"; fail=1; fi
sed 's/"RunSession", "std::fflush(stdout)", 2)/"RunSession", "std::fflush(", 2)/' "$checker" > "$loose"
grep -q '"RunSession", "std::fflush(", 2)' "$loose" || { echo "the allow-list's call was not found to shorten"; fail=1; }
out=$(python3 "$loose" "$tree")
if [[ $? -eq 0 || "$out" != *"$session:"* ]]; then echo "an allow-list entry naming less than its call was not refused"; fail=1; fi
exit $fail
