-- wrk: GET one kind of page ($PAGE: run, compare, cpu, search, leaderboard, cpus, reports, report
-- or front) for runs, processor models, searches and reports drawn at random among the first $RUNS
-- runs, $MODELS models and $REPORTS reports.
local runs = tonumber(os.getenv("RUNS") or "1")
local models = tonumber(os.getenv("MODELS") or "1")
local reports = tonumber(os.getenv("REPORTS") or "1")
local page = os.getenv("PAGE") or "run"
-- Headline figures every run of the bench's suite has.
local keys = {"1.l1", "2.l2", "3.triad", "5.l3", "6.triad", "6.average", "7.l1", "10.median"}
local thread_counts = {1, 2, 4, 8, 16, 32}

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
  elseif page == "leaderboard" then
    return wrk.format("GET", "/runs?sort=" .. keys[math.random(#keys)] .. "&threads=" ..
                      thread_counts[math.random(#thread_counts)] .. (math.random(2) == 1 and "&order=worst" or ""))
  elseif page == "cpus" then
    return wrk.format("GET", "/cpus" .. (math.random(2) == 1 and "" or "?page=" .. math.random(1, 10)))
  elseif page == "reports" then
    return wrk.format("GET", "/reports" .. (math.random(2) == 1 and "" or "?page=" .. math.random(1, 50)))
  elseif page == "report" then
    return wrk.format("GET", "/reports/" .. math.random(1, reports))
  elseif page == "front" then
    return wrk.format("GET", "/")
  end
  return wrk.format("GET", "/runs/" .. math.random(1, runs))
end
