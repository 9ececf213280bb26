import { startServer } from "./app/server.ts";

const running = await startServer();
console.log(`Local chat service listening on ${running.url} (data in ${running.svc.settings.dataDir})`);
const stop = async () => {
  await running.close();
  process.exit(0);
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
