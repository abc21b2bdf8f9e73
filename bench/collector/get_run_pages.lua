-- wrk: GET one kind of run page ($PAGE: run, compare, cpu or search) for runs, processor models
-- and searches drawn at random among the first $RUNS runs and $MODELS models.
local runs = tonumber(os.getenv("RUNS") or "1")
local models = tonumber(os.getenv("MODELS") or "1")
local page = os.getenv("PAGE") or "run"

function init(args)
  math.randomseed(os.time() + (args[1] and #args[1] or 0))
end

local function model()
  local m = math.random(0, models - 1)
  return "Bench%20CPU%20" .. m .. "%20" .. string.rep("x", m % 7) .. "-Core"
end

function request()
  if page == "compare" then
    return wrk.format("GET", "/compare?runs=" .. math.random(1, runs) .. "," .. math.random(1, runs))
  elseif page == "cpu" then
    return wrk.format("GET", "/cpus/" .. model())
  elseif page == "search" then
    return wrk.format("GET", "/runs?cpu=bench%20cpu%20" .. math.random(0, models - 1) .. "%20&test=3")
  end
  return wrk.format("GET", "/runs/" .. math.random(1, runs))
end
