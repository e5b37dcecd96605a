# Sourced by the benchmark scripts: demo_cameras DIR copies the demo folder into DIR at time scale 1
# (scenario.toml, its 640 x 480 camera) and writes beside it large.toml, the same instrument with its
# camera made 2048 x 2048 (the scenario's [camera] width and height).
demo_cameras() {
  local dir=$1 demo
  demo=$(dirname "${BASH_SOURCE[0]}")/../demo
  cp -r "$demo/." "$dir/"
  sed -i 's/^time_scale = .*/time_scale = 1.0/' "$dir/scenario.toml"
  sed 's/^width = 640\b/width = 2048/; s/^height = 480\b/height = 2048/' "$dir/scenario.toml" >"$dir/large.toml"
  grep -q '^width = 2048' "$dir/large.toml" && grep -q '^height = 2048' "$dir/large.toml" ||
    { echo "$(basename "$0"): the demo scenario's camera is not 640 x 480" >&2; exit 1; }
}
